// The inputs of a report: files or standard input, each memscale's lines
// or saved results, and the machine they are taken to come from.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/app.h"
#include "input/input.h"
#include "judge/judge.h"
#include "output/output.h"
#include "process/process.h"
#include "text/text.h"

namespace {

// One saved input of several pooled: where it came from, its machine's
// context, and what was measured with it.
struct SavedInput {
  std::string source;
  Machine machine;
  Measured measured;
};

// Pools the context of several saved inputs of one machine: every input's
// busy notes (the load when its runs began and the time the hypervisor took
// are its own, not the pool's), and the newest measured curve, named,
// whatever the order of the files.
void PoolSaved(const std::vector<SavedInput>& inputs, RunSet* set) {
  set->machine.load_average = -1;
  set->machine.steal_share = -1;
  set->machine.other_share = -1;
  const SavedInput* newest = nullptr;
  int curves = 0;
  for (const SavedInput& input : inputs) {
    // Each named by the input it belongs to.
    for (const Busy& busy : RunsBusy(input.machine, {})) {
      set->pooled_busy.push_back({input.source, busy});
    }
    if (!input.measured.hierarchy.measured()) continue;
    ++curves;
    if (newest == nullptr || input.machine.date > newest->machine.date) newest = &input;
  }
  if (newest == nullptr) return;
  set->measured = newest->measured;
  set->whose.curve_source = newest->source;
  set->whose.curves = curves;
  set->whose.curves_dated = !newest->machine.date.empty();
}

// One input, a file or standard input for "-".
int ReadInput(const std::string& name, RunSet* set, InputKind* kind, Machine* saved_machine,
              Measured* saved_measured) {
  const std::string source = name == "-" ? "<stdin>" : name;
  *kind = InputKind::kNothing;
  FILE* in = name == "-" ? stdin : fopen(name.c_str(), "rb");
  if (in == nullptr) {
    std::cerr << "memscale-report: " << Printable(source) << ": " << strerror(errno) << "\n";
    return kBadInput;
  }
  std::vector<std::string> message;
  const bool read = ReadInputStream(in, source, &set->runs, kind, saved_machine, saved_measured,
                                    &message, &set->compared, &set->fleet);
  if (in != stdin) fclose(in);
  for (const std::string& line : message) std::cerr << "memscale-report: " << line << "\n";
  return read ? kOk : kBadInput;
}

}  // namespace

int ReportParseError(const ParseError& e, int status) {
  for (const std::string& line : DescribeParseError(e)) {
    std::cerr << "memscale-report: " << line << "\n";
  }
  return status;
}

// Whether name is a file that can be opened for reading.
bool IsReadableFile(const std::string& name) {
  FILE* f = fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// The runs of the inputs and the machine they describe. A saved JSON input
// carries its machine; memscale's own lines do not, so this machine is
// assumed for them, and the report says so. Saved runs of different
// machines are not pooled: that is what --compare is for.
int ReadInputs(std::vector<std::string> files, bool measure, RunSet* set) {
  if (files.empty()) files.push_back("-");
  bool saved = false, raw = false, raw_files = false;
  std::string first_saved;
  std::vector<SavedInput> saved_inputs;
  for (const std::string& name : files) {
    const std::string source = name == "-" ? "<stdin>" : name;
    if (name == "-" && StandardInputIsTerminal()) {
      std::cerr << "memscale-report: reading memscale's output from standard input (end it with "
                   "Ctrl-D, or Ctrl-Z and Enter on Windows; --help tells more)\n";
    }
    InputKind kind;
    Machine machine;
    Measured measured;
    const int status = ReadInput(name, set, &kind, &machine, &measured);
    if (status != kOk) return status;
    // A saved comparison is a report of its own: shown alone, or its sets
    // set beside others by --compare.
    if (kind == InputKind::kComparison && files.size() > 1) {
      std::cerr << "memscale-report: " << Printable(source)
                << ": a saved comparison is shown alone, not pooled with other inputs; to "
                   "compare its sets with others: memscale-report --compare FILE ...\n";
      return kBadInput;
    }
    if (kind == InputKind::kFleet && files.size() > 1) {
      std::cerr << "memscale-report: " << Printable(source)
                << ": a saved fleet is shown alone, not pooled with other inputs; to read it "
                   "with others: memscale-report --fleet FILE|FOLDER ...\n";
      return kBadInput;
    }
    if (kind == InputKind::kComparison || kind == InputKind::kFleet) return kOk;
    if (kind == InputKind::kSaved) {
      if (!saved) {
        set->machine = machine;
        set->measured = measured;
        const bool alone = set->runs.empty();
        set->whose.origin = Origin::kSaved;
        set->whose.source = source;
        set->whose.holds = alone && measured.scaling.measured()     ? SavedHolds::kSweep
                           : alone && measured.latency.measured()   ? SavedHolds::kLatency
                           : alone && measured.hierarchy.measured() ? SavedHolds::kCurve
                                                                    : SavedHolds::kRuns;
        first_saved = source;
      } else if (!SameMachine(machine, set->machine)) {
        std::cerr << "memscale-report: " << Printable(source) << " and " << Printable(first_saved)
                  << " were saved on different machines, and their runs are not pooled; "
                     "to set them side by side: memscale-report --compare FILE FILE ...\n"
                  << "memscale-report:   " << Printable(first_saved) << ": "
                  << Printable(DescribeMachine(set->machine, set->measured, Detail::kFull)) << "\n"
                  << "memscale-report:   " << Printable(source) << ": "
                  << Printable(DescribeMachine(machine, measured, Detail::kFull)) << "\n";
        return kBadInput;
      }
      saved = true;
      saved_inputs.push_back({source, machine, measured});
    } else if (kind == InputKind::kLines) {
      raw = true;
      raw_files |= name != "-";
    }
  }
  if (saved && measure) {
    std::cerr << "memscale-report: --measure is for memscale's lines made here; saved results "
                 "carry their machine as measured when they were saved\n";
    return kBadInput;
  }
  if (saved) {
    if (raw) {
      set->whose.others_assumed = true;
    }
    if (saved_inputs.size() > 1) PoolSaved(saved_inputs, set);
  } else {
    set->machine = ReadThisMachine();
    // Which CPUs memscale could use is known only for runs made by
    // --repeat, and so is when the runs were made: this report's time is
    // not it (standard input may be a file saved long ago).
    set->machine.usable_cpus = 0;
    set->machine.date.clear();
    set->whose.origin = raw_files ? Origin::kAssumedFiles : Origin::kAssumedStdin;
    set->here = !raw_files || measure;
    if (raw_files && measure) set->whose.origin = Origin::kMeasureSays;
  }
  return kOk;
}

// "no memscale output in a.txt, b.txt": the inputs named.
int NoOutput(std::vector<std::string> files) {
  if (files.empty()) files.push_back("-");
  std::string names;
  for (const std::string& name : files) {
    names += (names.empty() ? "" : ", ") + Printable(name == "-" ? "<stdin>" : name);
  }
  std::cerr << "memscale-report: no memscale output in " << names << "\n";
  return kBadInput;
}
