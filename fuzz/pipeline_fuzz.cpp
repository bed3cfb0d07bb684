// Fuzzes the whole pipeline of one input: any bytes as a file, read as
// memscale's lines or as saved results, then reported in every format.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "exercise.h"
#include "input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) abort();
  std::vector<Run> runs;
  InputKind kind;
  Machine machine;
  Measured measured;
  std::vector<std::string> message;
  const bool read = ReadInputStream(in, "fuzz", &runs, &kind, &machine, &measured, &message);
  fclose(in);
  if (read) Exercise(runs, machine, measured);
  return 0;
}
