// Fuzzes the fleet's reading of a folder: the input is cut into files at
// each kNextFile line, written into a folder of this process's own, and
// read as --fleet reads a folder; then judged, rendered in every format and
// drawn. Every file is either summed up or left out with a reason.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/fleet_read.h"
#include "fleet/fleet.h"

namespace {

namespace fs = std::filesystem;

// Where one file of the input ends and the next begins.
constexpr char kNextFile[] = "\n--- next file ---\n";
// A fleet's worth of files, few enough to read thousands of inputs a second.
constexpr size_t kMostFiles = 16;

// This process's folder, made once; emptied before each input, and taken
// away when the fuzzer ends.
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fleet_fuzz.XXXXXX";
    if (mkdtemp(name) == nullptr) abort();
    return std::string(name);
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ignored;  // a folder that cannot go is left for the system's cleaning
    fs::remove_all(Folder(), ignored);
  }) == 0;
  (void)removed_at_exit;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string& folder = Folder();
  for (const fs::directory_entry& old : fs::directory_iterator(folder)) fs::remove(old.path());
  size_t files = 0;
  for (size_t begin = 0; begin <= input.size() && files < kMostFiles; ++files) {
    size_t end = input.find(kNextFile, begin);
    if (end == std::string::npos || files + 1 == kMostFiles) end = input.size();
    char name[32];
    snprintf(name, sizeof name, "/m%02zu.json", files);
    std::ofstream(folder + name, std::ios::binary) << input.substr(begin, end - begin);
    begin = end + sizeof kNextFile - 1;
  }
  std::vector<FleetMachine> machines;
  std::vector<FleetSkipped> skipped;
  ReadFleet({folder}, &machines, &skipped);
  if (machines.size() + skipped.size() != files) abort();  // a file neither read nor named
  for (const FleetSkipped& s : skipped) {
    if (s.why.empty()) abort();
  }
  const Fleet fleet = JudgeFleet(machines);
  std::ostringstream table, csv, json;
  WriteFleetTable(table, machines, fleet, skipped);
  WriteFleetCsv(csv, machines, fleet);
  WriteFleetJson(json, machines, fleet, skipped);
  if (!nlohmann::json::accept(json.str())) abort();
  // What the fleet saves, it reads back, and saves again the same.
  std::vector<FleetMachine> back;
  std::vector<FleetSkipped> back_skipped;
  std::string why;
  if (!ReadFleetJson(json.str(), &back, &back_skipped, &why)) abort();
  std::ostringstream again;
  WriteFleetJson(again, back, JudgeFleet(back), back_skipped);
  if (again.str() != json.str()) abort();
  FleetGnuplotScript(machines, fleet, false);
  return 0;
}
