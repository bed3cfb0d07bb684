// Fuzzes the reader of saved results with any bytes, then the report of
// whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Run> runs;
  Machine machine;
  Measured measured;
  std::string why;
  if (ReadSavedResults(std::string(reinterpret_cast<const char*>(data), size), &runs, &machine,
                       &measured, &why)) {
    Exercise(runs, machine, measured);
  } else {
    Printable(why, 80);
  }
  return 0;
}
