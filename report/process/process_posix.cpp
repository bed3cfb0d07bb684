// Running another program without a shell, on POSIX: posix_spawn with pipes;
// and the files and descriptors that go with it.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "process/process.h"

extern char** environ;

namespace {

// The interrupt caught (its signal), and the child running now, for the
// handler: both only ever read or written whole.
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_child = 0;

void OnInterrupt(int signal) {
  if (g_interrupt != 0) {
    // The second: end now, as the signal would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  g_interrupt = signal;
  if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGTERM);
}

// Which end of a pipe the child gets as its standard input or output.
enum class Pipe { kChildReads, kChildWrites };

// Starts argv with one end of a new pipe as its standard input or output,
// and hands back the other end in *fd. output_fd, where it is not -1,
// becomes the child's standard output.
ProcessResult Spawn(const std::vector<std::string>& argv, Pipe direction, pid_t* pid, int* fd,
                    int output_fd = -1) {
  int ends[2];
  if (pipe(ends) != 0) return ProcessResult{false, -1, strerror(errno), ""};
  const int child_end = direction == Pipe::kChildReads ? ends[0] : ends[1];
  const int our_end = direction == Pipe::kChildReads ? ends[1] : ends[0];
  const int child_fd = direction == Pipe::kChildReads ? 0 : 1;

  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, child_end, child_fd);
  if (rc == 0) rc = posix_spawn_file_actions_addclose(&actions, our_end);
  if (rc == 0 && output_fd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (rc == 0) rc = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(child_end);
  if (rc != 0) {
    close(our_end);
    return ProcessResult{false, -1, strerror(rc), ""};
  }
  // An interrupt from here on ends the child; one that came before it was
  // known ends it now.
  g_child = *pid;
  if (g_interrupt != 0) kill(*pid, SIGTERM);
  *fd = our_end;
  return ProcessResult{true, -1, "", ""};
}

ProcessResult Wait(pid_t pid, ProcessResult result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      g_child = 0;
      return ProcessResult{true, -1, strerror(errno), ""};
    }
  }
  g_child = 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = strsignal(signal);
    result.killed =
        "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
  }
  return result;
}

// Feeds input to the child through the pipe *fd and waits for it.
ProcessResult FeedAndWait(pid_t pid, int fd, ProcessResult result, const std::string& input) {
  // A child that stops reading must not kill us with SIGPIPE: its exit
  // status tells what went wrong.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t put = write(fd, input.data() + done, input.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      result.error = strerror(errno);
      break;
    }
    done += static_cast<size_t>(put);
  }
  close(fd);
  sigaction(SIGPIPE, &previous, nullptr);
  return Wait(pid, result);
}

// Creates a new file in path's folder that no other file shares,
// ".memscale-report-PID-K.tmp", so that renaming it to path is atomic. Its
// permissions are those of any new file (0666 less the umask). Returns its
// descriptor, or -1.
int CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (int k = 0;; ++k) {
    *temporary = folder + ".memscale-report-" + std::to_string(getpid()) + "-" +
                 std::to_string(k) + ".tmp";
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// The temporary file that will become path, where path is no folder:
// its descriptor, or -1 with *why.
int OpenTemporaryFor(const std::string& path, std::string* temporary, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = strerror(EISDIR);
    return -1;
  }
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) *why = strerror(errno);
  return fd;
}

}  // namespace

std::string CannotWriteBeside(const std::string& path) {
  std::string temporary, why;
  const int fd = OpenTemporaryFor(path, &temporary, &why);
  if (fd < 0) return why;
  if (close(fd) != 0) why = strerror(errno);
  if (unlink(temporary.c_str()) != 0 && why.empty()) why = strerror(errno);
  return why;
}

std::string WriteWhole(const std::string& path, const std::string& content) {
  std::string temporary, why;
  const int fd = OpenTemporaryFor(path, &temporary, &why);
  if (fd < 0) return why;
  for (size_t done = 0; done < content.size() && why.empty();) {
    const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno != EINTR) {
      why = strerror(errno);
    }
  }
  // On the disk before the name: a crash after the rename never leaves
  // the name on an empty file.
  if (why.empty() && fsync(fd) != 0) why = strerror(errno);
  if (close(fd) != 0 && why.empty()) why = strerror(errno);
  if (why.empty() && rename(temporary.c_str(), path.c_str()) == 0) return "";
  if (why.empty()) why = strerror(errno);
  unlink(temporary.c_str());
  return why;
}

ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output) {
  pid_t pid;
  int fd;
  ProcessResult result = Spawn(argv, Pipe::kChildWrites, &pid, &fd);
  if (!result.started) return result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      output->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      if (got < 0) result.error = strerror(errno);
      break;
    }
  }
  close(fd);
  return Wait(pid, result);
}

ProcessResult RunIntoFile(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& path, std::string* file_error) {
  file_error->clear();
  std::string temporary;
  const int out = CreateTemporaryBeside(path, &temporary);
  if (out < 0) {
    *file_error = strerror(errno);
    return ProcessResult{false, -1, "", ""};
  }
  pid_t pid;
  int fd;
  ProcessResult result = Spawn(argv, Pipe::kChildReads, &pid, &fd, out);
  if (result.started) result = FeedAndWait(pid, fd, result, input);

  struct stat written {};
  if (fstat(out, &written) != 0 && file_error->empty()) *file_error = strerror(errno);
  if (close(out) != 0 && file_error->empty()) *file_error = strerror(errno);
  const bool drawn = result.started && result.status == 0 && result.error.empty();
  if (drawn && file_error->empty() && written.st_size == 0) result.error = "it wrote nothing";
  if (drawn && file_error->empty() && result.error.empty()) {
    if (rename(temporary.c_str(), path.c_str()) == 0) return result;
    *file_error = strerror(errno);
  }
  unlink(temporary.c_str());
  return result;
}

ProcessResult RunAndRead(const std::vector<std::string>& argv, const std::string& input,
                         std::string* output) {
  output->clear();
  // Already removed from its folder: it is gone when closed.
  FILE* file = tmpfile();
  if (file == nullptr) {
    return ProcessResult{false, -1, std::string("no temporary file: ") + strerror(errno), ""};
  }
  pid_t pid;
  int fd;
  ProcessResult result = Spawn(argv, Pipe::kChildReads, &pid, &fd, fileno(file));
  if (result.started) result = FeedAndWait(pid, fd, result, input);
  if (result.started) {
    char buffer[1 << 16];
    size_t got;
    if (fseek(file, 0, SEEK_SET) != 0 && result.error.empty()) result.error = strerror(errno);
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) output->append(buffer, got);
    if (ferror(file) && result.error.empty()) result.error = strerror(errno);
  }
  if (fclose(file) != 0 && result.error.empty()) result.error = strerror(errno);
  return result;
}

bool CatchInterrupts() {
  struct sigaction catcher {};
  catcher.sa_handler = OnInterrupt;
  // Reads and waits go on where the signal found them: the child it ends
  // closes the pipe, and the report is written as usual.
  catcher.sa_flags = SA_RESTART;
  sigemptyset(&catcher.sa_mask);
  return sigaction(SIGINT, &catcher, nullptr) == 0 && sigaction(SIGTERM, &catcher, nullptr) == 0;
}

bool Interrupted() { return g_interrupt != 0; }

void PlugClosedStandardDescriptors() {
  // A descriptor opened for the other direction fails as a closed one would
  // (EBADF): reads from 0, writes to 1 and 2.
  const int modes[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
  // Going up from 0, every lower descriptor is open by the time fd is
  // plugged, so open() returns fd itself.
  for (int fd = 0; fd < 3; ++fd) {
    // Should even /dev/null fail to open, fd stays closed: no worse.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", modes[fd]);
  }
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string FindProgram(const std::string& name) {
  const auto runnable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
  const char* path = getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t from = 0;;) {
    const size_t colon = folders.find(':', from);
    std::string folder = folders.substr(from, colon == std::string::npos ? colon : colon - from);
    // An empty entry is the current folder, as execvp takes it.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (runnable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    from = colon + 1;
  }
}

bool StandardInputIsTerminal() { return isatty(0) == 1; }

bool OutputTakesUtf8() {
  // Asked of the user's locale, then the program's own ("C", as every
  // program starts) is put back: the figures are formatted in it.
  if (setlocale(LC_CTYPE, "") == nullptr) return false;
  const bool utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setlocale(LC_CTYPE, "C");
  return utf8;
}

size_t TerminalColumns() {
  struct winsize size;
  if (isatty(1) != 1 || ioctl(1, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
