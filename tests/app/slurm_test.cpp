// memscale-report under Slurm: a one-node cluster of this machine (munged,
// slurmctld and slurmd on localhost, configured in this test's own folder),
// srun starting several tasks that each write their node's result whole,
// and --fleet reading them. Where Slurm is not installed or cannot start,
// the test says so and is skipped, never passed. The daemons are stopped
// by the process ids this test started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

// Handed to posix_spawn in Cluster::Start, so each daemon inherits this test's environment
// unchanged.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// How long the cluster may take to say its node is idle.
constexpr int kStartSeconds = 30;

// Full paths, since both access() and posix_spawn() take a path as given and do not search PATH.
const char* const kPrograms[] = {"/usr/sbin/mungekey", "/usr/sbin/munged", "/usr/sbin/slurmctld",
                                 "/usr/sbin/slurmd", "/usr/bin/srun", "/usr/bin/sinfo"};

// A TCP port no one listens on now: the system's pick for port 0.
int FreePort() {
  // Returns 0 if any of the socket calls fails, which is why the caller asserts that both ports
  // are above 0.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    // The port is in network byte order: 6817 is 0x1AA1, and read raw on a little-endian machine
    // it would come out as 0xA11A, 41242.
    port = ntohs(address.sin_port);
  }
  // Closing gives the port up so that a daemon can bind it. The number is a pick and not a
  // reservation, so two calls may return the same one; the caller checks that they differ.
  if (fd >= 0) close(fd);
  return port;
}

// The daemons this test started, in the foreground, stopped in reverse.
class Cluster {
 public:
  // Runs on every way out of the enclosing block, including a failed ASSERT or a GTEST_SKIP, as
  // both return from the test body. Each waitpid blocks until that daemon has exited, so slurmd
  // and slurmctld are gone before munged, which they authenticate through, is told to stop.
  ~Cluster() {
    for (auto pid = started_.rbegin(); pid != started_.rend(); ++pid) {
      kill(*pid, SIGTERM);
      int status;
      waitpid(*pid, &status, 0);
    }
  }
  // True means that the process was spawned, not that it is ready to serve; the test polls sinfo
  // for that. The first argument is both the program's path and its argv[0].
  bool Start(const std::vector<std::string>& args, const std::string& log) {
    // argv needs writable char pointers, and they point into these strings, so the copy must stay
    // alive and unresized until the spawn returns.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND matters because stdout, stderr and all the daemons open the same log separately:
    // with offsets of their own they would write over each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid;
    const bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Only after success does pid hold a process of ours; an unset value here would later be
    // signalled by the destructor.
    if (ok) started_.push_back(pid);
    return ok;
  }

 private:
  std::vector<pid_t> started_;
};

TEST(Slurm, TasksWriteTheirNodesResultWholeAndTheFleetReadsIt) {
  for (const char* program : kPrograms) {
    if (access(program, X_OK) != 0) GTEST_SKIP() << program << " not installed (Debian slurm-wlm, munge)";
  }
  if (geteuid() != 0) GTEST_SKIP() << "a one-node cluster here runs its daemons as root";
  const std::string dir = ScratchDir() + "/slurm";
  for (const char* sub : {"", "/state", "/spool", "/results"}) fs::create_directories(dir + sub);
  const std::string log = dir + "/daemons.log";
  const Result key = RunProgram(Launch{"/usr/sbin/mungekey", {"-c", "-k", dir + "/munge.key"}, {}});
  ASSERT_EQ(key.status, 0) << key.err;
  fs::permissions(dir + "/munge.key", fs::perms::owner_read | fs::perms::owner_write);
  const int ctld_port = FreePort(), slurmd_port = FreePort();
  ASSERT_TRUE(ctld_port > 0 && slurmd_port > 0 && ctld_port != slurmd_port);
  const std::string conf = dir + "/slurm.conf";
  std::ofstream(conf) << "ClusterName=memscale\n"
                         "SlurmctldHost=localhost(127.0.0.1)\n"
                         "AuthType=auth/munge\nCredType=cred/munge\n"
                         "AuthInfo=socket=" << dir << "/munge.sock\n"
                      << "SlurmUser=root\nSlurmdUser=root\n"
                         "SlurmctldPort=" << ctld_port << "\nSlurmdPort=" << slurmd_port << "\n"
                      << "StateSaveLocation=" << dir << "/state\n"
                      << "SlurmdSpoolDir=" << dir << "/spool\n"
                      << "SlurmctldPidFile=" << dir << "/slurmctld.pid\n"
                      << "SlurmdPidFile=" << dir << "/slurmd.pid\n"
                      << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                         "JobAcctGatherType=jobacct_gather/none\nMpiDefault=none\n"
                         "SwitchType=switch/none\nReturnToService=2\n"
                         "SchedulerType=sched/builtin\nSelectType=select/cons_tres\n"
                         "SelectTypeParameters=CR_CPU\n"
                         "NodeName=mnode NodeAddr=127.0.0.1 CPUs=1 State=UNKNOWN\n"
                         "PartitionName=debug Nodes=mnode Default=YES MaxTime=INFINITE State=UP\n";
  const std::vector<std::string> env = {"SLURM_CONF=" + conf};
  {
    Cluster cluster;
    ASSERT_TRUE(cluster.Start({"/usr/sbin/munged", "-F", "--force", "--key-file=" + dir + "/munge.key",
                               "--socket=" + dir + "/munge.sock", "--pid-file=" + dir + "/munged.pid",
                               "--seed-file=" + dir + "/munge.seed", "--log-file=" + dir + "/munged.log"},
                              log));
    ASSERT_TRUE(cluster.Start({"/usr/sbin/slurmctld", "-D", "-f", conf}, log));
    ASSERT_TRUE(cluster.Start({"/usr/sbin/slurmd", "-D", "-f", conf, "-N", "mnode"}, log));
    bool idle = false;
    for (int k = 0; k < 2 * kStartSeconds && !idle; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const Result state = RunProgram(Launch{"/usr/bin/sinfo", {"-h", "-o", "%T"}, env});
      idle = state.status == 0 && state.out.find("idle") != std::string::npos;
    }
    if (!idle) GTEST_SKIP() << "Slurm could not start here: " << ReadFile(log);
    // Two tasks on the one node: both write mnode.json, each whole, the
    // later in place of the earlier. Each reports a sweep saved on a real
    // machine rather than measuring one: what is under test is the node's
    // name in the file and the file written whole, and the two tasks'
    // sweeps would only take the machine for half a minute.
    const Result run = RunProgram(Launch{"/usr/bin/srun",
                                         {"-n", "2", "-O", REPORT_BIN, "--json", "--output",
                                          dir + "/results/{node}.json",
                                          std::string(FIXTURES_DIR) + "/scaling_15_cpus.json"},
                                         env});
    ASSERT_EQ(run.status, 0) << run.err << ReadFile(log);
  }
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/results")) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"mnode.json"}) << "no temporary file left";
  const nlohmann::json saved = nlohmann::json::parse(ReadFile(dir + "/results/mnode.json"));
  EXPECT_TRUE(saved["scaling"].is_object());
  const Result fleet =
      RunProgram(Launch{REPORT_BIN, {"--fleet", "--json", dir + "/results"}, {}, "/dev/null"});
  ASSERT_EQ(fleet.status, 0) << fleet.err;
  const nlohmann::json groups = nlohmann::json::parse(fleet.out)["fleet"]["groups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["machines"][0]["file"], dir + "/results/mnode.json");
}

}  // namespace
