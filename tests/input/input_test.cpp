// One input told apart by what it holds: memscale's lines, saved results, a
// saved comparison or a saved fleet, in UTF-8 or UTF-16, and what is refused,
// read from the bytes as a file gives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/input.h"

namespace {

// Binary mode keeps carriage returns and zero bytes as they are in the file. A file that can't be
// opened reads as an empty string, with no error here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char* name) { return ReadFile(std::string(FIXTURES_DIR) + "/" + name); }

// What a golden file holds on standard output.
std::string GoldenOutput(const char* name) {
  const std::string text = ReadFile(std::string(GOLDEN_DIR) + "/" + name);
  const std::string begin = "--- standard output\n";
  // The text wanted starts just past the header's newline, so the header must be in the file.
  // Without a standard error header, the count below is so large that substr runs to the end.
  const size_t from = text.find(begin) + begin.size();
  return text.substr(from, text.find("--- standard error") - from);
}

// text in UTF-16 little endian with its byte-order mark (ASCII in).
std::string Utf16Le(const std::string& text) {
  std::string out = "\xff\xfe";
  // Low byte first, then a zero high byte: "hi" becomes ff fe 68 00 69 00. This holds for ASCII
  // only.
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

struct Read {
  bool ok = false;
  InputKind kind = InputKind::kNothing;
  std::vector<Run> runs;
  std::vector<Set> sets;
  std::string fleet;
  std::vector<std::string> message;
};

Read ReadBytes(const std::string& bytes, bool take_sets, bool take_fleet) {
  Read r;
  FILE* in = tmpfile();
  if (in == nullptr || fwrite(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
    ADD_FAILURE() << "cannot make the input";
    return r;
  }
  // The write left the position at the end. A stream must also be repositioned between writing and
  // reading.
  rewind(in);
  Machine machine;
  Measured measured;
  // A null pointer for sets or fleet is how the caller says it takes none.
  r.ok = ReadInputStream(in, "input", &r.runs, &r.kind, &machine, &measured, &r.message,
                         take_sets ? &r.sets : nullptr, take_fleet ? &r.fleet : nullptr);
  fclose(in);
  return r;
}

// A refused case has its kind and runs left uncompared, so those rows carry kNothing and 0.
struct InputCase {
  const char* name;
  std::string bytes;
  bool take_sets, take_fleet;
  bool ok;
  InputKind kind;
  size_t runs;
  const char* said;  // in the message; "" for no message
};

// Must stay above kInputs: both are initialized before main in order of definition, and the table
// copies this string.
const std::string kFleet =
    "{\"format\": \"memscale-report-fleet\", \"format_version\": 2, \"fleet\": {\"left_out\": []}, "
    "\"machines\": []}\n";

const InputCase kInputs[] = {
    {"Lines", Fixture("one_run.txt"), false, false, true, InputKind::kLines, 1, ""},
    {"LinesInUtf16", Utf16Le(Fixture("one_run.txt")), false, false, true, InputKind::kLines, 1, ""},
    {"SavedResults", Fixture("eight_cpus.json"), false, false, true, InputKind::kSaved, 3, ""},
    {"Blank", "\n  \n", false, false, true, InputKind::kNothing, 0, ""},
    {"AComparisonWhereSetsAreTaken", GoldenOutput("compare_json.txt"), true, false, true,
     InputKind::kComparison, 0, ""},
    {"AComparisonWhereNoSetsAreTaken", GoldenOutput("compare_json.txt"), false, false, false,
     InputKind::kNothing, 0, "comparison"},
    {"AFleetWhereAFleetIsTaken", kFleet, false, true, true, InputKind::kFleet, 0, ""},
    {"AFleetWhereNoneIsTaken", kFleet, false, false, false, InputKind::kNothing, 0, "fleet"},
    {"JsonCutShort", Fixture("eight_cpus.json").substr(0, 200), false, false, false,
     InputKind::kNothing, 0, "input"},
    {"NotMemscales", "hello\n", false, false, false, InputKind::kNothing, 0,
     "not a line of memscale's output"},
};

class Inputs : public ::testing::TestWithParam<InputCase> {};

TEST_P(Inputs, AreToldApartByWhatTheyHold) {
  const InputCase& c = GetParam();
  const Read r = ReadBytes(c.bytes, c.take_sets, c.take_fleet);
  std::string said;
  // Each line adds a newline, so even one blank message line makes said non-empty and fails a case
  // that expects none.
  for (const std::string& line : r.message) said += line + "\n";
  EXPECT_EQ(r.ok, c.ok) << said;
  if (c.ok) {
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.runs.size(), c.runs);
  }
  if (*c.said) {
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  } else {
    EXPECT_EQ(said, "");
  }
  // Keyed on the expected kind, so a comparison that is refused, listed as kNothing, skips this.
  if (c.kind == InputKind::kComparison) {
    EXPECT_EQ(r.sets.size(), 2u);
  }
  if (c.kind == InputKind::kFleet) {
    // The fleet comes back byte for byte, its final newline included.
    EXPECT_EQ(r.fleet, c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Inputs, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                           // GoogleTest takes only letters, digits and underscores here, and each
                           // name must be unique.
                           return std::string(info.param.name);
                         });

}  // namespace
