// --fleet: many machines' saved results read one at a time, each summed up
// and let go, so that memory and time grow with the files only as their
// summaries do; then one report over them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "fleet/fleet.h"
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

}  // namespace

int ShowFleet(const Options& options) {
  std::vector<FleetMachine> machines;
  std::vector<FleetSkipped> skipped;
  for (const std::string& arg : options.files) {
    for (const std::string& file : FilesOf(arg, &skipped)) {
      if (Interrupted()) return kInterrupted;
      FILE* in = fopen(file.c_str(), "rb");
      if (in == nullptr) {
        skipped.push_back({file, strerror(errno)});
        continue;
      }
      std::vector<Run> runs;
      InputKind kind = InputKind::kNothing;
      Machine machine;
      Measured measured;
      std::vector<std::string> message;
      const bool read = ReadInputStream(in, file, &runs, &kind, &machine, &measured, &message);
      fclose(in);
      if (!read || kind != InputKind::kSaved) {
        std::string why = kind == InputKind::kLines ? "memscale's lines, not saved results: no "
                                                      "machine to group it with"
                                                    : "not saved results";
        if (!read && !message.empty()) {
          // The message names the file first; the report names it once.
          why = message.front();
          const std::string named = Printable(file) + ": ";
          if (why.rfind(named, 0) == 0) why.erase(0, named.size());
        }
        skipped.push_back({file, why});
        continue;
      }
      machines.push_back(SummarizeForFleet(file, machine, measured, runs));
    }
  }
  for (const FleetSkipped& s : skipped) {
    std::cerr << "memscale-report: left out " << Printable(s.file) << ": " << Printable(s.why)
              << "\n";
  }
  if (machines.empty()) {
    std::cerr << "memscale-report: no saved results to compare in the fleet\n";
    return kBadInput;
  }
  const Fleet fleet = JudgeFleet(machines);
  Rendering rendering;
  rendering.table = [&](std::ostream& out) { WriteFleetTable(out, machines, fleet, skipped); };
  rendering.csv = [&](std::ostream& out) { WriteFleetCsv(out, machines, fleet); };
  rendering.json = [&](std::ostream& out) { WriteFleetJson(out, machines, fleet, skipped); };
  return Deliver(options, rendering, {});
}
