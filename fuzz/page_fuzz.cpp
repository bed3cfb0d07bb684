// Fuzzes the reading of a page with any bytes, as the saved-results harness
// fuzzes the JSON: the page read as an input is, then the report of
// whatever it holds; and a page written of what was read reads back the
// same saved results.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "exercise.h"
#include "page/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::string json, why;
  if (!SavedJsonOfPage(page, &json, &why)) {
    Printable(why, 80);
    return 0;
  }
  std::vector<Run> runs;
  Machine machine;
  Measured measured;
  std::vector<std::string> warnings;
  std::vector<Set> sets;
  if (!ReadSavedResults(json, &runs, &machine, &measured, &why, &warnings, &sets)) return 0;
  for (const Set& set : sets) Exercise(set.runs, set.machine, set.measured);
  if (sets.empty()) Exercise(runs, machine, measured);
  // What was read, written into a page again, reads back as the same JSON.
  Page again;
  again.title = "again";
  again.json = json;
  std::ostringstream out;
  WriteHtmlPage(out, again);
  std::string back;
  if (!SavedJsonOfPage(out.str(), &back, &why)) abort();
  nlohmann::ordered_json first, second;
  if (!ParseSavedJson(json, &first, &why) || !ParseSavedJson(back, &second, &why) ||
      first != second) {
    abort();
  }
  return 0;
}
