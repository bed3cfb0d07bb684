// --repeat: memscale run K times here, its lines read as they come, with
// the context that may explain the times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <functional>
#include <sstream>

#include "app/app.h"
#include "judge/judge.h"
#include "process/process.h"
#include "text/text.h"

std::string FindMemscale() {
  const std::string directory = ProgramDirectory();
  const std::string beside = directory + "memscale" MEMSCALE_EXE_SUFFIX;
  if (!directory.empty() && IsExecutable(beside)) return beside;
  return "memscale" MEMSCALE_EXE_SUFFIX;
}

namespace {

int RepeatRuns(long repeat, const std::string& memscale, RunSet* set, Probing* probing);
int RepeatUntilPrecise(double precision, double budget, const std::string& memscale,
                       RunSet* set, Probing* probing);

// Makes runs of memscale with runs(memscale), and records what may explain
// the times: the load when the runs began, the time the hypervisor took and
// the time other processes took while they ran, and memscale's version
// where it is the one built with this program.
int RunHere(RunSet* set,
            const std::function<int(const std::string& memscale, Probing* probing)>& runs) {
  set->machine = ReadThisMachine();
  set->whose.origin = Origin::kRanHere;
  set->here = true;
  ReadProc("/proc", &set->machine);
  const std::string memscale = FindMemscale();
  if (memscale != "memscale" MEMSCALE_EXE_SUFFIX) set->machine.version = MEMSCALE_VERSION;
  Probing probing;
  StartProbing(set->machine, &probing);
  const OthersCount others = StartCountingOthers();
  const int status = runs(memscale, &probing);
  StopCountingOthers(others, &set->machine.other_share, &set->machine.steal_share);
  MachineAsSaved(&set->machine);
  StopProbing(&probing);
  return status;
}

}  // namespace

int RunMemscale(long repeat, RunSet* set) {
  return RunHere(set, [&](const std::string& memscale, Probing* probing) {
    return RepeatRuns(repeat, memscale, set, probing);
  });
}

int RunMemscaleUntilPrecise(double precision, double budget_seconds, RunSet* set) {
  set->measured.precision = precision;
  return RunHere(set, [&](const std::string& memscale, Probing* probing) {
    return RepeatUntilPrecise(precision, budget_seconds, memscale, set, probing);
  });
}

namespace {

// The runs --repeat auto makes before it plans the rest from their widths:
// three give each median's spread a first measure, and the first interval
// comes at six (LeastForInterval).
constexpr long kFirstAutoRuns = 3;

int RunOnce(long k, const std::string& memscale, RunSet* set, Probing* probing) {
  return RunMemscaleOnce({memscale}, "memscale run " + std::to_string(k),
                         "run " + std::to_string(k), set, probing);
}


}  // namespace

void StartProbing(const Machine& machine, Probing* probing) {
  std::string error;
  const long long bytes = ProbeBytes(machine);
  if (bytes <= 0) {
    error = "the system can spare too little memory for its array";
  } else if (OpenProbe(bytes, &probing->probe, &error)) {
    probing->open = true;
    return;
  }
  std::cerr << "memscale-report: no probe of the memory between runs (" << error
            << "): runs made while something outside this system used it cannot be told\n";
}

void StopProbing(Probing* probing) {
  if (!probing->open) return;
  CloseProbe(&probing->probe);
  probing->open = false;
}

int RunMemscaleOnce(const std::vector<std::string>& argv, const std::string& source,
                    const std::string& what, RunSet* set, Probing* probing) {
  std::vector<Run>* runs = &set->runs;
  const double probe = probing != nullptr && probing->open ? RunProbe(&probing->probe) : 0;
  std::string output;
  const std::string began = NowUtc();
  const ProcessResult result = RunAndCapture(argv, &output);
  if (!result.started) {
    std::cerr << "memscale-report: cannot run " << Printable(argv.front()) << ": " << result.error
              << "\n";
    return kToolFailed;
  }
  const size_t before = runs->size();
  std::istringstream in(output);
  ParseError error, cut;
  // Lines that are not memscale's: whatever ran is not memscale.
  if (!ParseRuns(in, source, runs, &error, &cut)) return ReportParseError(error, kToolFailed);
  // A run stopped in the middle of a line (killed, interrupted) leaves it cut.
  if (cut.line != 0) ReportParseError(cut, kOk);
  for (size_t i = before; i < runs->size(); ++i) {
    (*runs)[i].date = began;
    (*runs)[i].probe_gbps = probe;
  }
  const std::string run = "memscale-report: " + what + " ";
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
    return kOk;
  }
  return interrupted ? kInterrupted : kToolFailed;
}

namespace {

// A run that does not end as memscale ends a complete run (status 0 after
// eight lines) stops the repetition: the runs so far are still reported,
// and the status says that memscale failed.
int RepeatRuns(long repeat, const std::string& memscale, RunSet* set, Probing* probing) {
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
    const int status = RunOnce(k, memscale, set, probing);
    if (status == kOk) continue;
    if (k < repeat) {
      std::cerr << "memscale-report: " << (k + 1 == repeat ? "run " : "runs ") << k + 1
                << (k + 1 == repeat ? "" : "-" + std::to_string(repeat)) << " not made\n";
    }
    return status;
  }
  return kOk;
}

// "+-3.1 %": a half-width as a share, in per cent.
std::string Within(double share) { return "\u00b1" + NumberText("%.1f", 100 * share) + " %"; }

// Runs in rounds: kFirstAutoRuns, then as many as the widest interval so
// far says the medians need, until each lies within precision of its
// median. A run is started only while the time per run so far says it
// ends within the budget; the first always is.
int RepeatUntilPrecise(double precision, double budget, const std::string& memscale,
                       RunSet* set, Probing* probing) {
  const auto began = std::chrono::steady_clock::now();
  const auto spent = [&began] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  long made = 0, planned = kFirstAutoRuns;
  while (true) {
    while (made < planned) {
      if (made > 0 && spent() + spent() / made > budget) {
        std::cerr << "memscale-report: the budget of " << NumberText("%g", budget)
                  << " s ends before another run: " << made << (made == 1 ? " run" : " runs")
                  << " made\n";
        return kOk;
      }
      std::cerr << "memscale-report: run " << made + 1 << " (" << memscale << ") ..."
                << std::endl;
      const int status = RunOnce(made + 1, memscale, set, probing);
      if (status != kOk) return status;
      ++made;
    }
    // The widest interval so far, and the runs the medians still need: of
    // runs not disturbed, so that a disturbed run is made again.
    const PrecisionPlan plan = PlanPrecision(set->runs, made, precision);
    const DisturbedRuns& disturbed = plan.disturbed;
    const long needed = plan.needed;
    const double widest = plan.widest;
    const int widest_n = plan.widest_n;
    std::cerr << "memscale-report: " << made << " runs";
    if (!disturbed.runs.empty()) std::cerr << " (" << disturbed.runs.size() << " disturbed)";
    std::cerr << ": ";
    if (std::isinf(widest)) {
      std::cerr << "no interval yet (it takes " << LeastForInterval(kIntervalLevel) << " runs)";
    } else {
      std::cerr << "the widest interval is " << Within(widest) << " (N = " << widest_n << ")";
    }
    if (needed <= made) {
      std::cerr << ": every median within " << Within(precision) << "\n";
      return kOk;
    }
    std::cerr << ", " << Within(precision) << " asked: about " << needed << " runs in all\n";
    planned = std::min<long>(needed, static_cast<long>(kMaxRuns));
  }
}

}  // namespace
