// Other programs run without a shell, and files put in place whole: what a
// program's status and output come back as, and what is left on the disk
// when writing fails. Every file a case makes lives in this test process's
// own folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process/process.h"

namespace {

namespace fs = std::filesystem;

// This process's own folder for the files its cases make.
std::string Scratch() {
  static const std::string folder = [] {
    const fs::path p = fs::temp_directory_path() / ("process_test-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return folder;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunCase {
  const char* name;
  std::vector<std::string> argv;
  bool started;
  int status;
  std::string output;
};

const RunCase kRuns[] = {
    {"Output", {"printf", "a b\\n"}, true, 0, "a b\n"},
    // The arguments reach the program as they are: no shell splits or
    // expands them.
    {"NoShell", {"printf", "%s|", "$(touch PWNED)", "a;b", "*"}, true, 0, "$(touch PWNED)|a;b|*|"},
    {"Status", {"false"}, true, 1, ""},
    {"NotFound", {"no-such-program-of-memscale"}, false, -1, ""},
};

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, GiveTheirStatusAndOutput) {
  const RunCase& c = GetParam();
  std::string output;
  const ProcessResult r = RunAndCapture(c.argv, &output);
  EXPECT_EQ(r.started, c.started) << r.error;
  if (c.started) {
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(r.killed, "");
  } else {
    EXPECT_NE(r.error, "");
  }
  EXPECT_FALSE(fs::exists("PWNED"));
}

INSTANTIATE_TEST_SUITE_P(Programs, Runs, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Killed, SaysBySignal) {
  std::string output;
  const ProcessResult r = RunAndCapture({"sh", "-c", "kill -9 $$"}, &output);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.status, -1);
  EXPECT_NE(r.killed.find("signal 9"), std::string::npos) << r.killed;
}

// A file takes its place only whole: a failed writer leaves the old one.
TEST(RunIntoFile, ReplacesTheFileOnlyOnSuccess) {
  const std::string path = Scratch() + "/chart.svg";
  std::string why;
  ASSERT_TRUE(RunIntoFile({"cat"}, "first", path, &why).started) << why;
  EXPECT_EQ(why, "");
  EXPECT_EQ(Contents(path), "first");
  const ProcessResult failed = RunIntoFile({"sh", "-c", "cat; exit 3"}, "second", path, &why);
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(Contents(path), "first");
  // Nothing written is no file either.
  RunIntoFile({"true"}, "", path, &why);
  EXPECT_EQ(Contents(path), "first");
  for (const fs::directory_entry& e : fs::directory_iterator(Scratch())) {
    EXPECT_EQ(e.path().filename().string().find("chart.svg."), std::string::npos)
        << "left behind: " << e.path();
  }
}

struct WriteCase {
  const char* name;
  std::string path;  // under the scratch folder
  bool written;
};

class WriteWholeCases : public ::testing::TestWithParam<WriteCase> {};

const WriteCase kWrites[] = {
    {"IntoItsFolder", "/report.json", true},
    {"IntoAMissingFolder", "/missing/report.json", false},
    {"OverAFolder", "/a-folder", false},
};

TEST_P(WriteWholeCases, PutsTheWholeFileInPlaceOrSaysWhy) {
  const WriteCase& c = GetParam();
  fs::create_directories(Scratch() + "/a-folder");
  const std::string path = Scratch() + c.path;
  EXPECT_EQ(CannotWriteBeside(path).empty(), c.written) << CannotWriteBeside(path);
  const std::string why = WriteWhole(path, "{}\n");
  EXPECT_EQ(why.empty(), c.written) << why;
  if (c.written) {
    EXPECT_EQ(Contents(path), "{}\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteWholeCases, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
