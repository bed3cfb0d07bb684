// Running another program on Windows, through the C runtime's pipes. The
// command line is built from our own program's folder and fixed names only,
// each quoted, so nothing from the user's input reaches the command
// interpreter.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "report.h"

namespace {

std::string CommandLine(const std::vector<std::string>& argv) {
  // The outer quotes keep cmd.exe from stripping the inner ones.
  std::string line = "\"";
  for (size_t i = 0; i < argv.size(); ++i) {
    line += (i ? " \"" : "\"") + argv[i] + "\"";
  }
  return line + "\"";
}

ProcessResult Finish(FILE* pipe, ProcessResult result) {
  const int status = _pclose(pipe);
  result.status = status;
  // cmd.exe exits 1 and prints its own message when the program is missing.
  return result;
}

}  // namespace

ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output) {
  FILE* pipe = _popen(CommandLine(argv).c_str(), "rb");
  if (pipe == nullptr) return ProcessResult{false, -1, "cannot start the command interpreter"};
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  return Finish(pipe, ProcessResult{true, -1, ""});
}

ProcessResult RunAndFeed(const std::vector<std::string>& argv, const std::string& input) {
  FILE* pipe = _popen(CommandLine(argv).c_str(), "wb");
  if (pipe == nullptr) return ProcessResult{false, -1, "cannot start the command interpreter"};
  ProcessResult result{true, -1, ""};
  if (fwrite(input.data(), 1, input.size(), pipe) != input.size()) result.error = "write failed";
  return Finish(pipe, result);
}

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  std::string self(path, length);
  const size_t slash = self.find_last_of("\\/");
  return slash == std::string::npos ? "" : self.substr(0, slash);
}

bool IsExecutable(const std::string& path) { return _access(path.c_str(), 0) == 0; }
