// --configs LABEL=COMMAND ...: memscale run here under each configuration,
// one run of each per round in a shuffled order, so that a slow hour of
// the machine falls on every configuration alike; then the sets compared
// as --compare compares them. Each COMMAND is a prefix split into words by
// this program and run without a shell, memscale's path its last word.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <set>

#include "app/app.h"
#include "compare/compare.h"
#include "input/input.h"
#include "judge/judge.h"
#include "process/process.h"
#include "text/text.h"

namespace {

// Rounds where --repeat does not say: as many runs a set as the comparison
// wants before it stops warning of too few (kEnoughRuns).
constexpr long kDefaultRounds = kEnoughRuns;
// --repeat auto's first rounds, before the widths plan the rest.
constexpr long kFirstAutoRounds = 3;

struct Config {
  std::string label;
  std::string command;             // as given
  std::vector<std::string> words;  // the prefix, split
};

// Each LABEL=COMMAND read and its program found, before any run; kOk, or a
// usage error's status after saying which and why.
int ReadConfigs(const std::vector<std::string>& args, std::vector<Config>* configs) {
  std::set<std::string> labels;
  for (const std::string& arg : args) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::cerr << "memscale-report: --configs takes LABEL=COMMAND (COMMAND may be empty): "
                << Printable(arg, kEchoLimit) << "\n";
      return kBadInput;
    }
    Config config{arg.substr(0, equals), arg.substr(equals + 1), {}};
    if (!labels.insert(config.label).second) {
      std::cerr << "memscale-report: --configs: the label " << Printable(config.label, kEchoLimit)
                << " is given twice\n";
      return kBadInput;
    }
    std::string error;
    if (!SplitWords(config.command, &config.words, &error)) {
      std::cerr << "memscale-report: --configs: " << Printable(config.label, kEchoLimit) << ": "
                << error << ": " << Printable(config.command, kEchoLimit) << "\n";
      return kBadInput;
    }
    if (!config.words.empty() && FindProgram(config.words.front()).empty()) {
      std::cerr << "memscale-report: --configs: " << Printable(config.label, kEchoLimit)
                << ": no program " << Printable(config.words.front(), kEchoLimit)
                << " to run (not a file that may be run, nor found on PATH)\n";
      return kBadInput;
    }
    configs->push_back(config);
  }
  if (configs->size() < 2) {
    std::cerr << "memscale-report: --configs takes two or more LABEL=COMMAND, the baseline "
                 "first\n";
    return kBadInput;
  }
  return kOk;
}

// The runs each configuration's medians still need for precision; its own
// runs where they are precise.
long RoundsNeeded(const std::vector<RunSet>& sets, long rounds, double precision) {
  long needed = 0;
  for (const RunSet& set : sets) {
    // Runs made while something outside used the memory are made again.
    needed = std::max(needed, PlanPrecision(set.runs, rounds, precision).needed);
  }
  return needed;
}

}  // namespace

int RunConfigs(const Options& options) {
  std::vector<Config> configs;
  const int read = ReadConfigs(options.files, &configs);
  if (read != kOk) return read;
  const std::string memscale = FindMemscale();
  Machine machine = ReadThisMachine();
  ReadProc("/proc", &machine);
  if (memscale != "memscale" MEMSCALE_EXE_SUFFIX) machine.version = MEMSCALE_VERSION;
  std::vector<RunSet> sets(configs.size());
  std::mt19937_64 shuffle(static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::vector<size_t> order(configs.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  const auto began = std::chrono::steady_clock::now();
  const auto spent = [&began] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  Probing probing;
  StartProbing(machine, &probing);
  const OthersCount others = StartCountingOthers();
  long rounds = 0, planned = options.repeat_auto ? kFirstAutoRounds
                              : options.repeat > 0 ? options.repeat
                                                   : kDefaultRounds;
  int status = kOk;
  while (status == kOk) {
    while (rounds < planned && status == kOk) {
      if (options.repeat_auto && rounds > 0 && spent() + spent() / rounds > options.budget_seconds) {
        std::cerr << "memscale-report: the budget of " << NumberText("%g", options.budget_seconds)
                  << " s ends before another round: " << rounds << " made\n";
        planned = rounds;
        break;
      }
      std::shuffle(order.begin(), order.end(), shuffle);
      ++rounds;
      for (size_t k : order) {
        std::vector<std::string> argv = configs[k].words;
        argv.push_back(memscale);
        const std::string what = "round " + std::to_string(rounds) + ", " +
                                 Printable(configs[k].label, kEchoLimit);
        std::cerr << "memscale-report: " << what << " ..." << std::endl;
        status = RunMemscaleOnce(argv, configs[k].label + " run " + std::to_string(rounds), what,
                                 &sets[k], &probing);
        if (status != kOk) break;
      }
    }
    if (status != kOk || !options.repeat_auto || rounds < planned) break;
    const long needed = RoundsNeeded(sets, rounds, options.precision);
    if (needed <= rounds) {
      std::cerr << "memscale-report: " << rounds << " rounds: every median within \u00b1"
                << NumberText("%g", 100 * options.precision) << " %\n";
      break;
    }
    std::cerr << "memscale-report: " << rounds << " rounds: about " << needed
              << " in all for every median within \u00b1"
              << NumberText("%g", 100 * options.precision) << " %\n";
    planned = std::min<long>(needed, static_cast<long>(kMaxRuns));
  }
  StopCountingOthers(others, &machine.other_share, &machine.steal_share);
  MachineAsSaved(&machine);
  StopProbing(&probing);
  for (const RunSet& set : sets) {
    if (set.runs.empty()) return status != kOk ? status : kToolFailed;
  }
  // The caches, once: every configuration ran on this machine.
  RunSet measured;
  measured.machine = machine;
  measured.runs = sets.front().runs;
  measured.here = true;
  if (!Interrupted()) MeasureHere(&measured, !options.no_measure);
  std::vector<Set> compared;
  for (size_t k = 0; k < configs.size(); ++k) {
    Set set = measured;
    set.label = configs[k].label;
    set.runs = sets[k].runs;
    set.whose.origin = Origin::kRanHere;
    set.whose.configs = true;
    set.whose.command = configs[k].command;
    set.command = configs[k].words;
    compared.push_back(set);
  }
  const int delivered = DeliverComparison(options, compared);
  return delivered != kOk ? delivered : status;
}
