// Fuzzes the reader of saved results (and of saved comparisons) with any
// bytes, then the report of whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Run> runs;
  Machine machine;
  Measured measured;
  std::string why;
  std::vector<std::string> warnings;
  std::vector<Set> sets;
  if (ReadSavedResults(std::string(reinterpret_cast<const char*>(data), size), &runs, &machine,
                       &measured, &why, &warnings, &sets)) {
    // A comparison: each of its sets as the runs of their own results.
    for (const Set& set : sets) Exercise(set.runs, set.machine, set.measured);
    if (sets.empty()) Exercise(runs, machine, measured);
  } else {
    Printable(why, 80);
  }
  return 0;
}
