// The comparison shows each set's answer, machine and busy notes, picked by
// their kind. Here the answer and the busy notes are reworded (see
// reworded_notes_double.cpp): they are still shown, under the set they
// belong to, and the notes of other kinds are still left out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compare/compare.h"

namespace {

struct KindCase {
  const char* name;
  const char* shown;  // a line the set's part of the table holds; "" for none
  bool wanted;
};

// One run of 2 CPUs stopping at N = 2, on a machine other processes shared.
std::vector<Set> TwoSets() {
  Machine busy;
  busy.cpus = 2;
  busy.cpu_model = "Example CPU";
  busy.other_share = 0.5;
  busy.governor = "powersave";
  const ::Run run{"t", 1, {100, 105, 170, 253, 348, 455, 539, 621}, RunEnd::kComplete, 0, {}, Failure::kNone,
                  ""};
  Provenance saved;
  saved.origin = Origin::kDocument;
  saved.told = "as saved";
  return {{"first", {run}, busy, saved, {}}, {"second", {run}, busy, saved, {}}};
}

const KindCase kKindCases[] = {
    {"HeadlineByKind", "  REWORDED ANSWER, N = 2\n", true},
    {"MachineByKind", "  machine: Example CPU, 2 logical CPUs", true},
    {"BusyByKind", "  REWORDED LOAD\n", true},
    {"BusyFirstByKind", "  REWORDED FIRST\n", true},
    // The governor's note and the CPUs' belong to single reports.
    {"GovernorLeftOut", "governor is 'powersave'", false},
    {"CpusLeftOut", "workers share CPUs from", false},
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class ComparisonNotes : public ::testing::TestWithParam<KindCase> {};

TEST_P(ComparisonNotes, ArePickedByKindNotByWords) {
  const KindCase& c = GetParam();
  const std::vector<Set> sets = TwoSets();
  std::ostringstream table;
  WriteComparisonTable(table, sets, JudgeComparison(sets), Detail::kFull);
  const std::string text = table.str();
  const size_t second = text.find("set 2: second");
  ASSERT_NE(second, std::string::npos) << text;
  // Each set's part: from its line to the next set's, or to the figures.
  const std::string first_part = text.substr(0, second);
  const std::string second_part = text.substr(second, text.find("\nbandwidth in") - second);
  for (const std::string& part : {first_part, second_part}) {
    EXPECT_EQ(part.find(c.shown) != std::string::npos, c.wanted) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComparisonNotes, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.name);
                         });

// The JSON's busy list is the busy notes, whatever their words.
TEST(ComparisonJson, HoldsTheBusyNotesWhateverTheirWords) {
  const std::vector<Set> sets = TwoSets();
  std::ostringstream json;
  WriteComparisonJson(json, sets, JudgeComparison(sets));
  EXPECT_NE(json.str().find("\"busy\": [\n        \"REWORDED LOAD\"\n      ]"),
            std::string::npos)
      << json.str();
}

}  // namespace
