// Running another program on Windows: CreateProcess with pipes, no command
// interpreter in between; and the files that go with it.
#include <windows.h>
#include <algorithm>
#include <cstdio>

#include "process/process.h"

namespace {

// The system's word for the last error of the calling thread.
std::string LastError() {
  const DWORD code = GetLastError();
  char text[512];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string out = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
    out.pop_back();
  }
  return out;
}

// One argument as the C runtime's command-line parser reads it back:
// quoted, with quotes and the backslashes before them escaped.
std::string Quoted(const std::string& arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

// An inheritable copy of one of our standard handles, for the child.
HANDLE Inheritable(DWORD which) {
  HANDLE copy = nullptr;
  const HANDLE own = GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Starts argv with the given standard handles. Returns the process handle,
// or null with *error set.
HANDLE Start(const std::vector<std::string>& argv, HANDLE in, HANDLE out, std::string* error) {
  std::string line;
  for (size_t i = 0; i < argv.size(); ++i) line += (i ? " " : "") + Quoted(argv[i]);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  HANDLE err = Inheritable(STD_ERROR_HANDLE);
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  if (!started) *error = LastError();
  if (err != nullptr) CloseHandle(err);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// A pipe whose child end is inheritable and whose own end is not.
bool MakePipe(HANDLE* child_end, HANDLE* own_end, bool child_reads, std::string* error) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    *error = LastError();
    return false;
  }
  *child_end = child_reads ? read_end : write_end;
  *own_end = child_reads ? write_end : read_end;
  if (!SetHandleInformation(*own_end, HANDLE_FLAG_INHERIT, 0)) {
    *error = LastError();
    CloseHandle(read_end);
    CloseHandle(write_end);
    return false;
  }
  return true;
}

ProcessResult Wait(HANDLE process, ProcessResult result) {
  DWORD code = 0;
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process, &code)) {
    result.error = LastError();
    code = static_cast<DWORD>(-1);
  }
  CloseHandle(process);
  result.status = static_cast<int>(code);
  // A process ended by an exception (an access violation, say) exits with
  // its NTSTATUS code, whose two top bits are set.
  constexpr DWORD kErrorSeverity = 0xC0000000;
  if ((code & kErrorSeverity) == kErrorSeverity && code != static_cast<DWORD>(-1)) {
    char text[32];
    snprintf(text, sizeof text, "exception 0x%08lx", static_cast<unsigned long>(code));
    result.killed = text;
  }
  return result;
}

// Creates a new file in path's folder that no other file shares, so that
// moving it to path replaces path in one step. Returns INVALID_HANDLE_VALUE
// on failure.
HANDLE CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  for (int k = 0;; ++k) {
    *temporary = folder + ".memscale-report-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(k) + ".tmp";
    const HANDLE file = CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, &inherit, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
}

// The temporary file that will become path, where path is no folder: its
// handle, or INVALID_HANDLE_VALUE with *why.
HANDLE OpenTemporaryFor(const std::string& path, std::string* temporary, std::string* why) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "Is a directory";
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file = CreateTemporaryBeside(path, temporary);
  if (file == INVALID_HANDLE_VALUE) *why = LastError();
  return file;
}

}  // namespace

std::string CannotWriteBeside(const std::string& path) {
  std::string temporary, why;
  const HANDLE file = OpenTemporaryFor(path, &temporary, &why);
  if (file == INVALID_HANDLE_VALUE) return why;
  if (!CloseHandle(file)) why = LastError();
  if (!DeleteFileA(temporary.c_str()) && why.empty()) why = LastError();
  return why;
}

std::string WriteWhole(const std::string& path, const std::string& content) {
  std::string temporary, why;
  const HANDLE file = OpenTemporaryFor(path, &temporary, &why);
  if (file == INVALID_HANDLE_VALUE) return why;
  for (size_t done = 0; done < content.size() && why.empty();) {
    // At most a gigabyte a call: WriteFile counts in a DWORD.
    constexpr size_t kMostPerWrite = 1u << 30;
    DWORD wrote = 0;
    const DWORD asked = static_cast<DWORD>(std::min(content.size() - done, kMostPerWrite));
    if (!WriteFile(file, content.data() + done, asked, &wrote, nullptr)) {
      why = LastError();
    } else {
      done += wrote;
    }
  }
  // On the disk before the name, as on POSIX.
  if (why.empty() && !FlushFileBuffers(file)) why = LastError();
  if (!CloseHandle(file) && why.empty()) why = LastError();
  if (why.empty() &&
      MoveFileExA(temporary.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return "";
  }
  if (why.empty()) why = LastError();
  DeleteFileA(temporary.c_str());
  return why;
}

ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output) {
  ProcessResult result{false, -1, "", ""};
  HANDLE child_out, own_out;
  if (!MakePipe(&child_out, &own_out, false, &result.error)) return result;
  const HANDLE process = Start(argv, nullptr, child_out, &result.error);
  CloseHandle(child_out);
  if (process == nullptr) {
    CloseHandle(own_out);
    return result;
  }
  result.started = true;
  char buffer[4096];
  DWORD got;
  while (ReadFile(own_out, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output->append(buffer, got);
  }
  // The read ends with ERROR_BROKEN_PIPE once the child has closed its end.
  if (GetLastError() != ERROR_BROKEN_PIPE) result.error = LastError();
  CloseHandle(own_out);
  return Wait(process, result);
}

namespace {

// Starts argv with input on its standard input and its standard output
// into out, writes the input, and waits for it: *result says how it went.
void FeedAndWait(const std::vector<std::string>& argv, const std::string& input, HANDLE out,
                 ProcessResult* result) {
  HANDLE child_in, own_in;
  if (MakePipe(&child_in, &own_in, true, &result->error)) {
    const HANDLE process = Start(argv, child_in, out, &result->error);
    CloseHandle(child_in);
    if (process != nullptr) {
      result->started = true;
      DWORD put = 0;
      if (!WriteFile(own_in, input.data(), static_cast<DWORD>(input.size()), &put, nullptr) ||
          put != input.size()) {
        result->error = LastError();
      }
      CloseHandle(own_in);
      *result = Wait(process, *result);
    } else {
      CloseHandle(own_in);
    }
  }
}

}  // namespace

ProcessResult RunIntoFile(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& path, std::string* file_error) {
  file_error->clear();
  ProcessResult result{false, -1, "", ""};
  std::string temporary;
  const HANDLE out = CreateTemporaryBeside(path, &temporary);
  if (out == INVALID_HANDLE_VALUE) {
    *file_error = LastError();
    return result;
  }
  FeedAndWait(argv, input, out, &result);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(out, &size) && file_error->empty()) *file_error = LastError();
  if (!CloseHandle(out) && file_error->empty()) *file_error = LastError();
  const bool drawn = result.started && result.status == 0 && result.error.empty();
  if (drawn && file_error->empty() && size.QuadPart == 0) result.error = "it wrote nothing";
  if (drawn && file_error->empty() && result.error.empty()) {
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return result;
    *file_error = LastError();
  }
  DeleteFileA(temporary.c_str());
  return result;
}

ProcessResult RunAndRead(const std::vector<std::string>& argv, const std::string& input,
                         std::string* output) {
  output->clear();
  ProcessResult result{false, -1, "", ""};
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  char name[MAX_PATH];
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "msr", 0, name) == 0) {
    result.error = "no temporary file: " + LastError();
    return result;
  }
  // Shared with no one, and deleted by the system when closed.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE out = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    result.error = "no temporary file: " + LastError();
    DeleteFileA(name);
    return result;
  }
  FeedAndWait(argv, input, out, &result);
  if (result.started) {
    if (SetFilePointer(out, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        result.error.empty()) {
      result.error = LastError();
    }
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) output->append(buffer, got);
  }
  if (!CloseHandle(out) && result.error.empty()) result.error = LastError();
  return result;
}

// The C runtime holds descriptors 0 to 2 for the standard streams even when
// they have no handle, so a file opened later never takes their numbers.
namespace {

// Whether Ctrl-C or Ctrl-Break came; set on the thread the system starts
// for the handler.
volatile LONG g_interrupted = 0;

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second ends the process as the system's own handler would.
  if (InterlockedExchange(&g_interrupted, 1) != 0) return FALSE;
  // The program running now shares the console, and so has the event too.
  return TRUE;
}

}  // namespace

bool CatchInterrupts() { return SetConsoleCtrlHandler(OnInterrupt, TRUE) != 0; }

bool Interrupted() { return g_interrupted != 0; }

void PlugClosedStandardDescriptors() {}

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  std::string self(path, length);
  const size_t slash = self.find_last_of("\\/");
  return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

bool IsExecutable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  const bool exe = name.size() >= 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0;
  if (name.find_first_of("/\\:") != std::string::npos) {
    if (IsExecutable(name)) return name;
    return !exe && IsExecutable(name + ".exe") ? name + ".exe" : "";
  }
  char buffer[32768];
  const DWORD length = GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
  const std::string folders = length > 0 && length < sizeof buffer ? std::string(buffer, length) : "";
  for (size_t from = 0;;) {
    const size_t semicolon = folders.find(';', from);
    const std::string folder =
        folders.substr(from, semicolon == std::string::npos ? semicolon : semicolon - from);
    if (!folder.empty()) {
      const std::string candidate = folder + "\\" + name;
      if (IsExecutable(candidate)) return candidate;
      if (!exe && IsExecutable(candidate + ".exe")) return candidate + ".exe";
    }
    if (semicolon == std::string::npos) return "";
    from = semicolon + 1;
  }
}

bool StandardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool OutputTakesUtf8() {
  DWORD mode;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) return true;  // a file or pipe
  return GetConsoleOutputCP() == CP_UTF8;
}

size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
