// Other programs: running them without a shell, and what this process's
// own standard descriptors and executable are. The POSIX half is
// process_posix.cpp, the Windows half process_win.cpp. Includes nothing of
// the report's.
#ifndef MEMSCALE_REPORT_PROCESS_H
#define MEMSCALE_REPORT_PROCESS_H

#include <string>
#include <vector>

// ---- other programs (process_posix.cpp or process_win.cpp) ----

struct ProcessResult {
  bool started;       // false: the program could not be run at all
  int status;         // its exit status, or -1 when it did not exit normally
  std::string error;  // why it could not be run
  std::string killed; // how it ended when it did not exit: "signal 9 (Killed)"; "" when it exited
};

// Runs argv[0] (searched on PATH unless it holds a '/') with argv, without a
// shell, and collects its standard output.
ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output);
// Runs argv with input on its standard input and its standard output going
// into a new file beside path, which takes path's place only once the
// program has exited with status 0 and written something; otherwise the new
// file is removed and path is left as it was. *file_error tells why the file
// could not be made, written or put in place ("" when it could).
ProcessResult RunIntoFile(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& path, std::string* file_error);
// Runs argv with input on its standard input and collects its standard
// output, which goes into a temporary file of the system's that no one else
// opens and that is gone once read: a chart drawn into the page.
ProcessResult RunAndRead(const std::vector<std::string>& argv, const std::string& input,
                         std::string* output);
// Writes content into a new file beside path, flushed to the disk, which
// then takes path's place in one step: a reader (on a shared file system,
// too) sees the old file or the whole new one, never a part. "" when it
// did, else why not; the new file is then removed and path left as it was.
std::string WriteWhole(const std::string& path, const std::string& content);
// Whether RunIntoFile could put a file at path: its folder takes a new file
// and path is no folder. "" when it could, else why not; nothing is left.
std::string CannotWriteBeside(const std::string& path);
// Catches an interrupt (SIGINT or SIGTERM; Ctrl-C or Ctrl-Break on
// Windows): the first ends the program RunAndCapture or RunIntoFile is
// running, if any, and is remembered, so that the work done so far can
// still be reported; a second ends this process at once. False when the
// system would not take the handler: an interrupt then ends the process.
bool CatchInterrupts();
// Whether an interrupt was caught.
bool Interrupted();
// Where a standard descriptor (0, 1, 2) is closed, puts a descriptor there
// that fails every read or write as a closed one does. Files opened later
// then cannot take its number, and so cannot be mistaken for it.
void PlugClosedStandardDescriptors();
// Whether standard input is a terminal, where a person would have to type.
bool StandardInputIsTerminal();
// Whether what this program writes may be UTF-8: the locale's character
// set is (POSIX), or standard output is no console or one whose code page
// is UTF-8 (Windows).
bool OutputTakesUtf8();
// The columns of the terminal standard output shows on; 0 when it is no
// terminal or the system does not tell.
size_t TerminalColumns();
// The folder this program's executable is in, with the separator the
// system wrote after it ("/usr/bin/", "C:\\memscale\\"), so that a name put
// after it makes a path of one kind; "" when unknown.
std::string ProgramDirectory();
bool IsExecutable(const std::string& path);
// The program a command names, as RunAndCapture would run it: name itself
// where it holds a folder, else the first of PATH's folders that holds it
// as a file it may run (with .exe on Windows); "" when none does.
std::string FindProgram(const std::string& name);

#endif  // MEMSCALE_REPORT_PROCESS_H
