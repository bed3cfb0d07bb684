// --repeat: memscale run K times here, its lines read as they come, with
// the context that may explain the times.
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

#include "app/app.h"
#include "process/process.h"

namespace {

// The memscale installed beside this program, else the one on PATH.
std::string FindMemscale() {
  const std::string directory = ProgramDirectory();
  const std::string beside = directory + "memscale" MEMSCALE_EXE_SUFFIX;
  if (!directory.empty() && IsExecutable(beside)) return beside;
  return "memscale" MEMSCALE_EXE_SUFFIX;
}

int RepeatRuns(long repeat, const std::string& memscale, RunSet* set);

}  // namespace

// Runs memscale repeat times, and records what may explain the times: the
// load when the runs began, the time the hypervisor took and the time other
// processes took while they ran, and memscale's version where it is the
// one built with this program.
int RunMemscale(long repeat, RunSet* set) {
  set->machine = ReadThisMachine();
  set->whose = "measured where memscale-report ran the runs";
  set->here = true;
  ReadProc("/proc", &set->machine);
  const std::string memscale = FindMemscale();
  if (memscale != "memscale" MEMSCALE_EXE_SUFFIX) set->machine.version = MEMSCALE_VERSION;
  const OthersCount others = StartCountingOthers();
  const int status = RepeatRuns(repeat, memscale, set);
  StopCountingOthers(others, &set->machine.other_share, &set->machine.steal_share);
  return status;
}

namespace {

// A run that does not end as memscale ends a complete run (status 0 after
// eight lines) stops the repetition: the runs so far are still reported,
// and the status says that memscale failed.
int RepeatRuns(long repeat, const std::string& memscale, RunSet* set) {
  std::vector<Run>* runs = &set->runs;
  const auto began_runs = std::chrono::steady_clock::now();
  for (long k = 1; k <= repeat; ++k) {
    std::cerr << "memscale-report: run " << k << " of " << repeat << " (" << memscale << ") ...";
    // From the second run on, the time the runs so far took says how long
    // the rest will.
    if (k > 1) {
      const double spent =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began_runs).count();
      const long left = std::lround(spent / (k - 1) * (repeat - k + 1));
      if (left >= 1) std::cerr << " (about " << left << " s left)";
    }
    std::cerr << std::endl;
    std::string output;
    const std::string began = NowUtc();
    const ProcessResult result = RunAndCapture({memscale}, &output);
    if (!result.started) {
      std::cerr << "memscale-report: cannot run " << memscale << ": " << result.error << "\n";
      return kToolFailed;
    }
    const size_t before = runs->size();
    std::istringstream in(output);
    ParseError error, cut;
    // Lines that are not memscale's: whatever ran is not memscale.
    if (!ParseRuns(in, "memscale run " + std::to_string(k), runs, &error, &cut)) {
      return ReportParseError(error, kToolFailed);
    }
    // A run stopped in the middle of a line (killed, interrupted) leaves it cut.
    if (cut.line != 0) ReportParseError(cut, kOk);
    for (size_t i = before; i < runs->size(); ++i) (*runs)[i].date = began;
    const std::string run = "memscale-report: run " + std::to_string(k) + " ";
    const bool interrupted = Interrupted();
    for (size_t i = before; interrupted && i < runs->size(); ++i) {
      (*runs)[i].stopped = (*runs)[i].end == RunEnd::kInterrupted;
    }
    if (interrupted) {
      std::cerr << run << "was interrupted: the runs so far are reported\n";
    } else if (!result.killed.empty()) {
      std::cerr << run << "was killed by " << result.killed << "\n";
    } else if (result.status != 0) {
      std::cerr << run << "ended with status " << result.status
                << (runs->size() == before ? ", without a line of output" : "") << "\n";
    } else if (!result.error.empty()) {
      std::cerr << run << "could not be read: " << result.error << "\n";
    } else if (runs->size() != before + 1 || runs->back().end != RunEnd::kComplete) {
      std::cerr << run << "ended with status 0 without one complete run in its output\n";
    } else {
      continue;
    }
    if (k < repeat) {
      std::cerr << "memscale-report: " << (k + 1 == repeat ? "run " : "runs ") << k + 1
                << (k + 1 == repeat ? "" : "-" + std::to_string(repeat)) << " not made\n";
    }
    return interrupted ? kInterrupted : kToolFailed;
  }
  return kOk;
}

}  // namespace
