// memscale run end to end as a user runs it: its report lines, its failure
// lines and its exit status. The fault cases run memscale_fault, the same
// driver and worker linked with a test double (fault_double.cpp) that makes
// thread creation or allocation fail where MEMSCALE_FAULT says, and that
// checks in every trial that no worker starts its passes before all of the
// trial's workers are ready.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the program's standard output goes.
enum class Stdout {
  kCaptured,   // a file the test reads afterwards
  kClosed,     // no descriptor 1 at all
  kDiskFull,   // a file that cannot grow: the file-size limit is 0, as on a full disk
};

Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env, Stdout stdout_mode) {
  char dir_template[] = "/tmp/memscale-e2e-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string out_path = dir + "/out";
  // Standard error goes to a pipe: a file would fall under the file-size limit too.
  int err_pipe[2];
  if (pipe(err_pipe) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return Result{-1, "", ""};
  }

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (const std::string& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  Result result{-1, "", ""};
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child: only async-signal-safe calls until execve.
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(err_pipe[1], 2) < 0) _exit(127);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (stdout_mode == Stdout::kClosed) {
      close(1);
    } else {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
    }
    if (stdout_mode == Stdout::kDiskFull) {
      rlimit none{0, 0};
      if (setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(127);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  EXPECT_GT(pid, 0) << "cannot fork";
  char buffer[4096];
  ssize_t got;
  while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, got);
  close(err_pipe[0]);
  if (pid <= 0) return result;
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = ReadFile(out_path);
  unlink(out_path.c_str());
  rmdir(dir.c_str());
  return result;
}

struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  Stdout stdout_mode;
  int reports;              // report lines for trials 1..reports
  const char* failure;      // the line after them, or null
  int status;
  const char* err;          // regex the whole of standard error must match
};

const Case kCases[] = {
    {"CompleteRun", MEMSCALE_BIN, {}, {}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"InputChangesNothing", MEMSCALE_BIN, {"--threads", "2", "-n", "17", "x y"},
     {"MEMSCALE_THREADS=2", "MEMSCALE_FAULT=create 1 0"}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"NoWorkerStartsBeforeAllAreReady", MEMSCALE_FAULT_BIN, {}, {}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"CreationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 1 0"},
     Stdout::kCaptured, 0, "Thread #0 creation failed", 1, ""},
    {"CreationFailsForALaterSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 4 2"},
     Stdout::kCaptured, 3, "Thread #2 creation failed", 1, ""},
    {"CreationFailsForTheLastSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 3 2"},
     Stdout::kCaptured, 2, "Thread #2 creation failed", 1, ""},
    {"AllocationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 1 0"},
     Stdout::kCaptured, 0, "Thread #0 allocation failed", 1, ""},
    {"AllocationFailsForOneOfSeveral", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 3 1"},
     Stdout::kCaptured, 2, "Thread #1 allocation failed", 1, ""},
    {"StandardOutputOnAFullDisk", MEMSCALE_BIN, {}, {}, Stdout::kDiskFull, 0, nullptr, 1,
     "memscale: cannot write to standard output: File too large\n"},
    {"StandardOutputClosed", MEMSCALE_BIN, {}, {}, Stdout::kClosed, 0, nullptr, 1,
     "memscale: cannot write to standard output: Bad file descriptor\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Memscale : public ::testing::TestWithParam<Case> {};

TEST_P(Memscale, PrintsItsLinesAndTellsTheTruthInItsStatus) {
  const Case& c = GetParam();
  const Result r = RunProgram(c.program, c.args, c.env, c.stdout_mode);

  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "standard error:\n" << r.err;

  std::vector<std::string> lines;
  std::string::size_type from = 0, nl;
  while ((nl = r.out.find('\n', from)) != std::string::npos) {
    lines.push_back(r.out.substr(from, nl - from));
    from = nl + 1;
  }
  EXPECT_EQ(from, r.out.size()) << "output does not end in a newline";
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.reports + (c.failure ? 1 : 0))) << r.out;
  for (int n = 1; n <= c.reports; ++n) {
    const std::regex report("NumThread=" + std::to_string(n) + "\t[0-9]+\t");
    EXPECT_TRUE(std::regex_match(lines[n - 1], report)) << "line " << n << ": " << lines[n - 1];
  }
  if (c.failure) {
    EXPECT_EQ(lines.back(), c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Memscale, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
