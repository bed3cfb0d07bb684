// --configs: memscale under each configuration, in shuffled rounds, and no
// shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

// ---- --configs: memscale under each configuration, in shuffled rounds ----

// A folder with memscale-report and a stand-in memscale that notes each run
// in the file "ran" and prints eight lines; and a stand-in prefix, "rec",
// that writes its arguments one per line into "args" before it runs its
// last one.
std::string ConfigsFolder(const std::string& name) {
  const std::string folder = Folder(name);
  fs::copy_file(PROBE_REPORT_BIN, folder + "/memscale-report");
  TextFile(name + "/memscale", std::string("#!/bin/sh\necho run >> ran\n") + kEightLines);
  TextFile(name + "/rec",
           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args; done\n"
           "for a in \"$@\"; do last=$a; done\nexec \"$last\"\n");
  chmod((folder + "/memscale").c_str(), 0755);
  chmod((folder + "/rec").c_str(), 0755);
  return folder;
}

// Every round runs every configuration once, round after round.
TEST(Configs, EachRoundRunsEveryConfigurationOnce) {
  const std::string folder = ConfigsFolder("configs-rounds");
  const Result r = RunProgram(Launch{folder + "/memscale-report",
                                     {"--configs", "--no-measure", "--repeat", "4", "a=", "b=",
                                      "c="},
                                     {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<int, std::string>> runs;
  const std::regex line("memscale-report: round ([0-9]+), ([abc]) \\.\\.\\.");
  for (std::sregex_iterator m(r.err.begin(), r.err.end(), line), end; m != end; ++m) {
    runs.emplace_back(std::stoi((*m)[1]), (*m)[2]);
  }
  ASSERT_EQ(runs.size(), 12u) << r.err;
  for (int round = 1; round <= 4; ++round) {
    std::set<std::string> labels;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(runs[(round - 1) * 3 + k].first, round) << r.err;
      labels.insert(runs[(round - 1) * 3 + k].second);
    }
    EXPECT_EQ(labels, (std::set<std::string>{"a", "b", "c"})) << r.err;
  }
  EXPECT_NE(r.out.find("comparison of 3 sets"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 2: b, 4 runs"), std::string::npos) << r.out;
}

// A command with quotes, blanks, ";", "$()" and a glob is split into words
// here and run without a shell: the prefix gets each word as it was, and
// nothing a shell would have run has run. The label is data too.
TEST(Configs, RunNoShell) {
  const std::string folder = ConfigsFolder("configs-no-shell");
  const std::string label = "l;$(touch label-ran) `touch tick` \"q\"";
  const Result r = RunProgram(Launch{
      folder + "/memscale-report",
      {"--configs", "--no-measure", "--repeat", "1", "--json", "plain=",
       label + "=./rec 'a b' \"$(touch sub-ran)\" ; 'x\"y' * && touch and-ran"},
      {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* ran : {"label-ran", "tick", "sub-ran", "and-ran"}) {
    EXPECT_FALSE(fs::exists(folder + "/" + ran)) << ran;
  }
  EXPECT_EQ(Read(folder + "/args"), "a b\n$(touch sub-ran)\n;\nx\"y\n*\n&&\ntouch\nand-ran\n" +
                                        folder + "/memscale\n");
  ExpectValidAgainstItsSchema(r.out);
  const nlohmann::json json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["sets"][1]["label"], label);
  EXPECT_EQ(json["sets"][1]["command"],
            nlohmann::json({"./rec", "a b", "$(touch sub-ran)", ";", "x\"y", "*", "&&", "touch",
                            "and-ran"}));
  EXPECT_FALSE(json["sets"][0].contains("command"));
  // Read back, the hostile label and the command are data, and the same.
  const std::string saved = folder + "/configs.json";
  std::ofstream(saved) << r.out;
  const Result again = RunProgram(Launch{folder + "/memscale-report", {"--json", saved}, {},
                                         "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
  for (const char* ran : {"label-ran", "tick", "sub-ran", "and-ran"}) {
    EXPECT_FALSE(fs::exists(folder + "/" + ran)) << ran;
  }
}

// What is wrong with the configurations is said before any run, status 2.
struct BadConfigs {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};
void PrintTo(const BadConfigs& c, std::ostream* os) { *os << c.name; }

const BadConfigs kBadConfigs[] = {
    {"UnknownProgram", {"a=", "b=no-such-program-xyz -c 0"},
     "--configs: b: no program no-such-program-xyz to run"},
    {"ProgramIsAFolder", {"a=", "b=/tmp"}, "--configs: b: no program /tmp to run"},
    {"QuoteNotClosed", {"a=", "b=taskset -c '0"},
     "--configs: b: a single quote at character 12 is not closed"},
    {"NoLabel", {"a=", "=taskset"}, "--configs takes LABEL=COMMAND"},
    {"NoEquals", {"a=", "taskset"}, "--configs takes LABEL=COMMAND"},
    {"OneConfiguration", {"a="}, "--configs takes two or more LABEL=COMMAND"},
    {"LabelTwice", {"a=", "a=taskset -c 0"}, "--configs: the label a is given twice"},
    {"WithCompare", {"--compare", "a=", "b="}, "--configs runs memscale under each"},
    {"WithScaling", {"--scaling", "a=", "b="}, "--configs runs memscale under each"},
};

class ConfigsRefused : public ::testing::TestWithParam<BadConfigs> {};

TEST_P(ConfigsRefused, BeforeAnyRun) {
  const BadConfigs& c = GetParam();
  const std::string folder = ConfigsFolder(std::string("configs-bad-") + c.name);
  std::vector<std::string> args = {"--configs", "--no-measure"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = RunProgram(
      Launch{folder + "/memscale-report", args, {}, "/dev/null", Stdout::kCaptured, folder});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(folder + "/ran")) << "memscale ran";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigsRefused, ::testing::ValuesIn(kBadConfigs),
                         [](const ::testing::TestParamInfo<BadConfigs>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
