// Runs a built program as a user would, for the end-to-end tests.
#ifndef MEMSCALE_TESTS_RUN_PROGRAM_H
#define MEMSCALE_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct Result {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where the program's standard output goes.
enum class Stdout {
  kCaptured,   // a file the test reads afterwards
  kClosed,     // no descriptor 1 at all
  kDiskFull,   // a file that cannot grow: the file-size limit is 0, as on a full disk
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value, added to (or, for the same NAME, replacing) ours
  std::string stdin_path = "/dev/null";  // "": no descriptor 0 at all
  Stdout stdout_mode = Stdout::kCaptured;
  std::string cwd = "";                  // "": the test's own
  size_t memory_limit = 0;               // bytes of address space the program may have; 0: no limit
  // Where not 0, this signal is sent to the program once its standard
  // error holds signal_after.
  int signal = 0;
  std::string signal_after = "";
};

Result RunProgram(const Launch& launch);
std::string ReadFile(const std::string& path);
// A folder of this test process's own, made on first use and removed when
// the process ends: no two processes of `ctest -j` share one.
const std::string& ScratchDir();

#endif
