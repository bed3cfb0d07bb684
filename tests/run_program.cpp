/*
 * Runs a program in a child process with chosen arguments, environment, descriptors and limits,
 * and returns its exit status and both output streams. The argument and environment arrays are
 * built before the fork, so the child has nothing left to allocate. Standard error comes back
 * through a pipe that the parent drains to its end before it waits; standard output goes to a file
 * in a folder made for this launch, read once the child is gone. A setup step that fails in the
 * child shows as exit status 127.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

// A path that cannot be opened gives an empty string, not an error. RunProgram counts on that when
// the child never made its output file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

class Scratch {
 public:
  Scratch() {
    char dir_template[] = "/tmp/memscale-scratch-XXXXXX";
    const char* made = mkdtemp(dir_template);
    if (made == nullptr) {
      perror("mkdtemp");
      abort();
    }
    dir = made;
  }
  ~Scratch() {
    std::error_code ignored;  // a folder left behind in /tmp harms no later run
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

}  // namespace

const std::string& ScratchDir() {
  // Built on the first call and destroyed at normal exit. A forked child that leaves through _exit
  // runs no destructor, so it cannot remove the folder.
  static const Scratch scratch;
  return scratch.dir;
}

Result RunProgram(const Launch& launch) {
  char dir_template[] = "/tmp/memscale-test-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string out_path = dir + "/out";
  Result result{-1, "", ""};

  // Standard error goes to a pipe: a file would fall under the file-size limit too.
  int err_pipe[2];
  if (pipe(err_pipe) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return result;
  }

  std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The width of the window the tests were started from shapes no output,
    // nor does its locale: the programs run in C.UTF-8 unless a case sets
    // LC_ALL.
    if (entry.rfind("COLUMNS=", 0) == 0 || entry.rfind("LC_ALL=", 0) == 0) continue;
    bool replaced = false;
    // The '=' is part of what is compared, so PATH= does not replace PATHEXT=.
    for (const std::string& extra : launch.env) {
      replaced |= entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
    }
    if (!replaced) env_strings.push_back(entry);
  }
  bool locale_set = false;
  for (const std::string& extra : launch.env) {
    env_strings.push_back(extra);
    locale_set |= extra.rfind("LC_ALL=", 0) == 0;
  }
  if (!locale_set) env_strings.push_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  // Pointers are taken only after the last push_back, since growing the vector could move the
  // strings.
  for (std::string& e : env_strings) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // In the child: only async-signal-safe calls until execve.
    if (dup2(err_pipe[1], 2) < 0) _exit(127);
    if (launch.stdin_path.empty()) {
      close(0);
    } else {
      int in = open(launch.stdin_path.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) _exit(127);
    }
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(127);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (launch.stdout_mode == Stdout::kClosed) {
      close(1);
    } else {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
    }
    if (launch.stdout_mode == Stdout::kDiskFull) {
      // The file is already open and empty here, so the first byte written is past the limit.
      rlimit none{0, 0};
      if (setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(127);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    if (launch.memory_limit > 0) {
      rlimit memory{launch.memory_limit, launch.memory_limit};
      if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(127);
    }
    execve(launch.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the stream.
  close(err_pipe[1]);
  EXPECT_GT(pid, 0) << "cannot fork";
  char buffer[4096];
  ssize_t got;
  bool signalled = false;
  while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
    result.err.append(buffer, got);
    // The whole text so far is searched, so a marker split over two reads is still found. Without
    // the pid check, kill(-1) would signal every process it may.
    if (launch.signal != 0 && !signalled && pid > 0 &&
        result.err.find(launch.signal_after) != std::string::npos) {
      EXPECT_EQ(kill(pid, launch.signal), 0);
      signalled = true;
    }
  }
  if (launch.signal != 0) {
    EXPECT_TRUE(signalled) << "never saw: " << launch.signal_after;
  }
  close(err_pipe[0]);
  if (pid > 0) {
    int wstatus = 0;
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    // Death by a signal leaves the status at -1.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  }
  result.out = ReadFile(out_path);
  unlink(out_path.c_str());
  rmdir(dir.c_str());
  return result;
}
