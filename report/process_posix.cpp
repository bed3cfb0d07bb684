// Running another program without a shell, on POSIX: posix_spawn with pipes.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "report.h"

// Starts a child program with one end of a pipe as its standard input or output, moves the data,
// then collects its exit status. Both runners follow the same order: Spawn, transfer over the
// parent's end, close that end, then Wait. A failed start returns early, with no child to wait for
// and no descriptor left open. Two small helpers find this executable's folder and test a path for
// execute permission.
extern char** environ;

namespace {

// Which end of a pipe the child gets as its standard input or output.
enum class Pipe { kChildReads, kChildWrites };

ProcessResult Spawn(const std::vector<std::string>& argv, Pipe direction, pid_t* pid, int* fd) {
  int ends[2];
  if (pipe(ends) != 0) return ProcessResult{false, -1, strerror(errno)};
  const int child_end = direction == Pipe::kChildReads ? ends[0] : ends[1];
  const int our_end = direction == Pipe::kChildReads ? ends[1] : ends[0];
  const int child_fd = direction == Pipe::kChildReads ? 0 : 1;

  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, child_end, child_fd);
  // A child reading its input must not keep the write end too, or it would never see end of file.
  if (rc == 0) rc = posix_spawn_file_actions_addclose(&actions, our_end);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The posix_spawn calls return their error number, so rc rather than errno feeds strerror below.
  if (rc == 0) rc = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, its own read loop could never reach end of file.
  close(child_end);
  if (rc != 0) {
    close(our_end);
    return ProcessResult{false, -1, strerror(rc)};
  }
  *fd = our_end;
  return ProcessResult{true, -1, ""};
}

ProcessResult Wait(pid_t pid, ProcessResult result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ProcessResult{true, -1, strerror(errno)};
  }
  // An exit code is 0 to 255, so -1 can only mean another ending, such as a signal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output) {
  pid_t pid;
  int fd;
  ProcessResult result = Spawn(argv, Pipe::kChildWrites, &pid, &fd);
  if (!result.started) return result;
  char buffer[4096];
  for (;;) {
    // Reading to the end before waiting matters: a child blocked on a full pipe would never exit.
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

ProcessResult RunAndFeed(const std::vector<std::string>& argv, const std::string& input) {
  pid_t pid;
  int fd;
  ProcessResult result = Spawn(argv, Pipe::kChildReads, &pid, &fd);
  if (!result.started) return result;
  // A child that stops reading must not kill us with SIGPIPE: its exit
  // status tells what went wrong.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Set after the spawn, since an ignored signal stays ignored across exec and the child would
  // inherit it.
  sigaction(SIGPIPE, &ignore, &previous);
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t put = write(fd, input.data() + done, input.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      result.error = strerror(errno);
      break;
    }
    // A write may be partial: if 4096 of 10000 bytes go, the next starts at 4096 with 5904 left.
    done += static_cast<size_t>(put);
  }
  // Closing signals end of input; a child reading until then would otherwise keep Wait blocked.
  close(fd);
  sigaction(SIGPIPE, &previous, nullptr);
  return Wait(pid, result);
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash);
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
