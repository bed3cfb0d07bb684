// --fleet's reading: many machines' saved results read one at a time, each
// summed up and let go, so that memory and time grow with the files only
// as their summaries do.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/fleet_read.h"
#include "input/input.h"
#include "process/process.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

// The files an argument names: a file itself, or a folder's files, by
// name, leaving out hidden ones (a result still being written lies there
// as ".memscale-report-*.tmp").
std::vector<std::string> FilesOf(const std::string& arg, std::vector<FleetSkipped>* skipped) {
  std::error_code error;
  if (!fs::is_directory(arg, error)) return {arg};
  std::vector<std::string> files;
  for (fs::directory_iterator i(arg, error), end; !error && i != end; i.increment(error)) {
    const std::string name = i->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind;
    if (i->is_regular_file(kind)) files.push_back(i->path().string());
  }
  if (error) skipped->push_back({arg, "the folder cannot be read: " + error.message()});
  std::sort(files.begin(), files.end());
  return files;
}

// One file read and summed up, or why it was left out.
struct Read {
  bool summed = false;
  std::vector<FleetMachine> machines;  // one, or a saved fleet's
  std::vector<FleetSkipped> skipped;   // this file, or what a saved fleet left out
};

Read ReadOne(const std::string& file) {
  Read one;
  FILE* in = fopen(file.c_str(), "rb");
  if (in == nullptr) {
    one.skipped = {{file, std::generic_category().message(errno)}};
    return one;
  }
  std::vector<Run> runs;
  InputKind kind = InputKind::kNothing;
  Machine machine;
  Measured measured;
  std::vector<std::string> message;
  std::string fleet;
  const bool read =
      ReadInputStream(in, file, &runs, &kind, &machine, &measured, &message, nullptr, &fleet);
  fclose(in);
  // A saved fleet brings its machines as it summed them up.
  if (read && kind == InputKind::kFleet) {
    std::string why;
    if (!ReadFleetJson(fleet, &one.machines, &one.skipped, &why)) {
      one.machines.clear();
      one.skipped = {{file, "a saved fleet, malformed: " + why}};
      return one;
    }
    one.summed = true;
    return one;
  }
  if (!read || kind != InputKind::kSaved) {
    std::string why = kind == InputKind::kLines
                          ? "memscale's lines, not saved results: no machine to group it with"
                          : "not saved results";
    if (!read && !message.empty()) {
      // The message names the file first; the report names it once.
      why = message.front();
      const std::string named = Printable(file) + ": ";
      if (why.rfind(named, 0) == 0) why.erase(0, named.size());
    }
    one.skipped = {{file, why}};
    return one;
  }
  one.summed = true;
  one.machines = {SummarizeForFleet(file, machine, measured, runs)};
  return one;
}

// Reading threads: each file is read and summed up alone, so the files
// share the CPUs; a few suffice before the disk is the limit.
constexpr unsigned kMostReaders = 8;

}  // namespace

void ReadFleet(const std::vector<std::string>& args, std::vector<FleetMachine>* machines,
               std::vector<FleetSkipped>* skipped) {
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    for (const std::string& file : FilesOf(arg, skipped)) files.push_back(file);
  }
  // Each result lands in its file's place: the report keeps the files'
  // order whatever thread read which.
  std::vector<Read> reads(files.size());
  std::atomic<size_t> next{0};
  const auto reader = [&] {
    for (size_t i = next++; i < files.size() && !Interrupted(); i = next++) reads[i] = ReadOne(files[i]);
  };
  const unsigned readers = std::max(1u, std::min(kMostReaders, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned k = 1; k < readers && k < files.size(); ++k) threads.emplace_back(reader);
  reader();
  for (std::thread& t : threads) t.join();
  for (Read& one : reads) {
    for (FleetMachine& m : one.machines) machines->push_back(std::move(m));
    for (FleetSkipped& s : one.skipped) skipped->push_back(std::move(s));
  }
}
