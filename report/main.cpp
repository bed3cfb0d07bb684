// memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]
// memscale-report --repeat K [--csv | --json] [--plot FILE]
// memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...
// memscale-report --hierarchy [--csv | --json] [--plot FILE]
// memscale-report --help | --version
//
// Reads memscale's output from the files named, or from standard input, or
// runs memscale K times itself, and reports per worker count the best, the
// median and the spread of the times, the bandwidth they give, and how the
// bandwidth scales. Where the runs are made here, it measures where this
// machine's caches end, with memscale's own pass, and judges by that what
// each trial timed.
//
// Exit status: 0 when the report is written; 1 when memscale or gnuplot
// cannot be run or fail; 2 for bad input or a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "compare.h"
#include "hierarchy.h"
#include "input.h"
#include "report.h"
#include "saved.h"

namespace {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kToolFailed = 1;
constexpr int kBadInput = 2;
// The most runs --repeat takes: each lasts tens of seconds.
constexpr long kMaxRepeat = 1000;

const char kUsage[] =
    "usage: memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]\n"
    "       memscale-report --repeat K [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...\n"
    "       memscale-report --hierarchy [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --help | --version\n"
    "Reads memscale's output from the FILEs (or standard input, or '-'), or runs memscale\n"
    "K times, and reports bandwidth and scaling per worker count.\n"
    "Runs made here (--repeat, standard input) are judged by this machine's caches as\n"
    "measured (up to 10 s; --no-measure skips it); --measure does so for FILEs made here\n"
    "too. --curve FILE draws that curve. --hierarchy measures and shows the caches alone.\n";

int Usage(const std::string& problem) {
  std::cerr << "memscale-report: " << problem << "\n" << kUsage;
  return kBadInput;
}

enum class Format { kTable, kCsv, kJson };

// Runs, and the machine that made them with how we know it.
struct RunSet {
  std::vector<Run> runs;
  Machine machine;
  std::string whose;
  bool here = false;  // the runs are taken to be made on this machine, now
};

// Measures where this machine's caches end, with the pass memscale binds
// here (MeasurePassKernel binds it first). Says how long it took; on
// failure says so, and the machine keeps no hierarchy.
void MeasureCaches(Machine* machine) {
  std::cerr << "memscale-report: measuring where this machine's caches end (at most "
            << static_cast<int>(2 * kSweepBudgetSeconds + 1) << " s) ..." << std::endl;
  std::string error;
  if (!MeasureHierarchy(WorkerCpus(ReadThisMachine()), kSweepBudgetSeconds, 0,
                        &machine->hierarchy, &error)) {
    machine->hierarchy = Hierarchy();
    std::cerr << "memscale-report: the caches could not be measured (" << error
              << "): verdicts use the reported cache size\n";
    return;
  }
  char took[96];
  snprintf(took, sizeof took, "measured the caches in %.1f s (%zu points)",
           machine->hierarchy.seconds, machine->hierarchy.points.size());
  std::cerr << "memscale-report: " << took << "\n";
}

// What only a measurement on this machine tells, for runs made here: the
// pass version memscale binds, and, unless only that is wanted, the caches.
void MeasureHere(RunSet* set, bool caches) {
  if (!set->here || set->runs.empty()) return;
  if (!MeasurePassKernel(&set->machine)) {
    std::cerr << "memscale-report: QueryPerformanceCounter failed: the pass kernel is unknown\n";
  }
  if (caches) MeasureCaches(&set->machine);
}

struct Options {
  Format format = Format::kTable;
  std::string plot;
  long repeat = 0;
  bool compare = false;
  bool hierarchy = false;   // --hierarchy: measure and show the caches alone
  bool measure = false;     // --measure: the named files were made here
  bool no_measure = false;  // --no-measure: judge by the reported cache size, at once
  std::string curve;        // --curve: where to draw the measured curve
  std::vector<std::string> files;
};

// Returns kOk, or the status to end with after the usage message.
int ParseOptions(int argc, char** argv, Options* options) {
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      options->files.push_back(arg);
      continue;
    }
    // "--plot=FILE" and "--repeat=K" as well as "--plot FILE" and "--repeat K".
    std::string value;
    bool has_value = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.erase(equals);
      has_value = true;
    }
    const bool takes_value = arg == "--plot" || arg == "--repeat" || arg == "--curve";
    if (has_value && !takes_value &&
        (arg == "--csv" || arg == "--json" || arg == "--compare" || arg == "--help" ||
         arg == "--version" || arg == "--hierarchy" || arg == "--measure" ||
         arg == "--no-measure")) {
      return Usage(arg + " takes no value: " + Printable(argv[i], kEchoLimit));
    }
    if (takes_value && !has_value) {
      if (++i == argc) {
        return Usage(arg == "--repeat" ? "--repeat needs a count" : arg + " needs a file name");
      }
      value = argv[i];
    }
    if (arg == "--" && !has_value) {
      only_files = true;
    } else if (arg == "--csv" || arg == "--json") {
      if (options->format != Format::kTable) return Usage("choose one of --csv and --json");
      options->format = arg == "--csv" ? Format::kCsv : Format::kJson;
    } else if (arg == "--plot" || arg == "--curve") {
      (arg == "--plot" ? options->plot : options->curve) = value;
      if (!EndsWithIgnoringCase(value, ".svg") && !EndsWithIgnoringCase(value, ".png")) {
        return Usage(arg + " writes .svg or .png files: " + Printable(value));
      }
    } else if (arg == "--compare") {
      options->compare = true;
    } else if (arg == "--hierarchy") {
      options->hierarchy = true;
    } else if (arg == "--measure") {
      options->measure = true;
    } else if (arg == "--no-measure") {
      options->no_measure = true;
    } else if (arg == "--repeat") {
      char* end = nullptr;
      errno = 0;
      options->repeat = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || options->repeat < 1 ||
          options->repeat > kMaxRepeat) {
        return Usage("--repeat takes a count from 1 to " + std::to_string(kMaxRepeat));
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;  // done: main checks that the usage was written
    } else if (arg == "--version") {
      std::cout << "memscale-report " MEMSCALE_VERSION "\n";
      return -1;
    } else {
      return Usage("unknown option " + Printable(argv[i], kEchoLimit));
    }
  }
  if (options->repeat > 0 && !options->files.empty()) {
    return Usage("--repeat reads no files");
  }
  if (options->compare && (options->repeat > 0 || options->files.size() < 2)) {
    return Usage("--compare takes two or more files, the baseline first");
  }
  if (options->hierarchy && (options->repeat > 0 || options->compare || options->measure ||
                             !options->files.empty() || !options->curve.empty())) {
    return Usage("--hierarchy reads no runs (its chart is --plot)");
  }
  if (options->no_measure && (options->measure || options->hierarchy)) {
    return Usage("--no-measure goes with neither --measure nor --hierarchy");
  }
  if (options->measure && (options->repeat > 0 || options->compare)) {
    return Usage("--measure is for FILEs of memscale's lines made on this machine");
  }
  if (!options->curve.empty() && options->compare) {
    return Usage("--curve draws one machine's measured curve: not with --compare");
  }
  return kOk;
}

int ReportParseError(const ParseError& e, int status) {
  for (const std::string& line : DescribeParseError(e)) {
    std::cerr << "memscale-report: " << line << "\n";
  }
  return status;
}

// The memscale installed beside this program, else the one on PATH.
std::string FindMemscale() {
  const std::string directory = ProgramDirectory();
  const std::string beside = directory + "/memscale" MEMSCALE_EXE_SUFFIX;
  if (!directory.empty() && IsExecutable(beside)) return beside;
  return "memscale" MEMSCALE_EXE_SUFFIX;
}

int RepeatRuns(long repeat, const std::string& memscale, RunSet* set);

// Runs memscale repeat times, and records what may explain the times: the
// load when the runs began, the time the hypervisor took while they ran,
// and memscale's version where it is the one built with this program.
int RunMemscale(long repeat, RunSet* set) {
  set->machine = ReadThisMachine();
  set->whose = "measured where memscale-report ran the runs";
  set->here = true;
  ReadProc("/proc", &set->machine);
  const std::string memscale = FindMemscale();
  if (memscale != "memscale" MEMSCALE_EXE_SUFFIX) set->machine.version = MEMSCALE_VERSION;
  long long total_before = 0, steal_before = 0, total_after = 0, steal_after = 0;
  const bool counted = ReadCpuTimes(&total_before, &steal_before);
  const int status = RepeatRuns(repeat, memscale, set);
  if (counted && ReadCpuTimes(&total_after, &steal_after) && total_after > total_before &&
      steal_after >= steal_before) {
    set->machine.steal_share = static_cast<double>(steal_after - steal_before) /
                               static_cast<double>(total_after - total_before);
  }
  return status;
}

// A run that does not end as memscale ends a complete run (status 0 after
// eight lines) stops the repetition: the runs so far are still reported,
// and the status says that memscale failed.
int RepeatRuns(long repeat, const std::string& memscale, RunSet* set) {
  std::vector<Run>* runs = &set->runs;
  for (long k = 1; k <= repeat; ++k) {
    std::cerr << "memscale-report: run " << k << " of " << repeat << " (" << memscale
              << ") ..." << std::endl;
    std::string output;
    const std::string began = NowUtc();
    const ProcessResult result = RunAndCapture({memscale}, &output);
    if (!result.started) {
      std::cerr << "memscale-report: cannot run " << memscale << ": " << result.error << "\n";
      return kToolFailed;
    }
    const size_t before = runs->size();
    std::istringstream in(output);
    ParseError error;
    // Lines that are not memscale's: whatever ran is not memscale.
    if (!ParseRuns(in, "memscale run " + std::to_string(k), runs, &error)) {
      return ReportParseError(error, kToolFailed);
    }
    for (size_t i = before; i < runs->size(); ++i) (*runs)[i].date = began;
    const std::string run = "memscale-report: run " + std::to_string(k) + " ";
    if (!result.killed.empty()) {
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
    return kToolFailed;
  }
  return kOk;
}

// Whether name is a file that can be opened for reading.
bool IsReadableFile(const std::string& name) {
  FILE* f = fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// One input, a file or standard input for "-".
int ReadInput(const std::string& name, RunSet* set, InputKind* kind, Machine* saved_machine) {
  const std::string source = name == "-" ? "<stdin>" : name;
  *kind = InputKind::kNothing;
  FILE* in = name == "-" ? stdin : fopen(name.c_str(), "rb");
  if (in == nullptr) {
    std::cerr << "memscale-report: " << Printable(source) << ": " << strerror(errno) << "\n";
    return kBadInput;
  }
  std::vector<std::string> message;
  const bool read = ReadInputStream(in, source, &set->runs, kind, saved_machine, &message);
  if (in != stdin) fclose(in);
  for (const std::string& line : message) std::cerr << "memscale-report: " << line << "\n";
  return read ? kOk : kBadInput;
}

// The runs of the inputs and the machine they describe. A saved JSON input
// carries its machine; memscale's own lines do not, so this machine is
// assumed for them, and the report says so. Saved runs of different
// machines are not pooled: that is what --compare is for.
int ReadInputs(std::vector<std::string> files, bool measure, RunSet* set) {
  if (files.empty()) files.push_back("-");
  bool saved = false, raw = false, raw_files = false;
  std::string first_saved;
  for (const std::string& name : files) {
    const std::string source = name == "-" ? "<stdin>" : name;
    if (name == "-" && StandardInputIsTerminal()) {
      std::cerr << "memscale-report: reading memscale's output from standard input (end it with "
                   "Ctrl-D, or Ctrl-Z and Enter on Windows; --help tells more)\n";
    }
    InputKind kind;
    Machine machine;
    const int status = ReadInput(name, set, &kind, &machine);
    if (status != kOk) return status;
    if (kind == InputKind::kSaved) {
      if (!saved) {
        set->machine = machine;
        set->whose = "as saved with the runs in " + source;
        first_saved = source;
      } else if (!SameMachine(machine, set->machine)) {
        std::cerr << "memscale-report: " << Printable(source) << " and " << Printable(first_saved)
                  << " were saved on different machines, and their runs are not pooled; "
                     "to set them side by side: memscale-report --compare FILE FILE ...\n"
                  << "memscale-report:   " << Printable(first_saved) << ": "
                  << Printable(DescribeMachine(set->machine)) << "\n"
                  << "memscale-report:   " << Printable(source) << ": "
                  << Printable(DescribeMachine(machine)) << "\n";
        return kBadInput;
      }
      saved = true;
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
      set->whose += "; the other inputs are assumed to come from the same machine";
    }
  } else {
    set->machine = ReadThisMachine();
    // Which CPUs memscale could use is known only for runs made by
    // --repeat, and so is when the runs were made: this report's time is
    // not it (standard input may be a file saved long ago).
    set->machine.usable_cpus = 0;
    set->machine.date.clear();
    set->whose = raw_files
                     ? "assumed: this machine, though the files may have been made on another"
                     : "assumed: this machine, as standard input is most likely memscale run here";
    set->here = !raw_files || measure;
    if (raw_files && measure) set->whose = "made on this machine, as --measure says";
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

// Has gnuplot draw script's chart into file.
int Plot(const std::string& script, const std::string& file) {
  const std::string shown = Printable(file);
  std::string file_error;
  const ProcessResult result = RunIntoFile({"gnuplot"}, script, file, &file_error);
  if (!file_error.empty()) {
    std::cerr << "memscale-report: cannot write the chart " << shown << ": " << file_error
              << "\n";
    return kToolFailed;
  }
  if (!result.started) {
    std::cerr << "memscale-report: cannot draw " << shown
              << ": gnuplot not found (install it, e.g. the Debian package gnuplot-nox): "
              << result.error << "\n";
    return kToolFailed;
  }
  if (result.status != 0 || !result.error.empty()) {
    std::cerr << "memscale-report: gnuplot failed to draw " << shown << " (status "
              << result.status << (result.error.empty() ? "" : ", " + result.error) << ")\n";
    return kToolFailed;
  }
  return kOk;
}

const char kNoPoint[] =
    "no trial finished with a time of 1 ms or more, and a 0 ms trial has no bandwidth to draw";

int NothingToDraw(const std::string& file) {
  std::cerr << "memscale-report: nothing to draw in " << Printable(file) << ": " << kNoPoint
            << "\n";
  return kToolFailed;
}

// Standard output flushed and still good; otherwise says so.
bool Written() {
  std::cout.flush();
  if (std::cout) return true;
  std::cerr << "memscale-report: cannot write to standard output\n";
  return false;
}

int CompareSets(const Options& options);
int ShowHierarchy(const Options& options);

}  // namespace

int main(int argc, char** argv) {
  PlugClosedStandardDescriptors();
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed < 0) return Written() ? kOk : kToolFailed;
  if (parsed != kOk) return parsed;
  if (options.compare) return CompareSets(options);
  if (options.hierarchy) return ShowHierarchy(options);

  RunSet set;
  const int read = options.repeat > 0 ? RunMemscale(options.repeat, &set)
                                      : ReadInputs(options.files, options.measure, &set);
  // A failed --repeat still reports the runs it made, then says so.
  if (read != kOk && (options.repeat == 0 || set.runs.empty())) return read;
  const std::vector<Run>& runs = set.runs;
  if (runs.empty()) return NoOutput(options.files);
  MeasureHere(&set, !options.no_measure);

  std::vector<Row> rows = Summarize(runs);
  SetVerdicts(set.machine, &rows);
  const std::vector<std::string> notes = MachineNotes(set.machine, set.whose, rows);
  switch (options.format) {
    case Format::kTable:
      WriteTable(std::cout, runs, rows, notes);
      break;
    case Format::kCsv:
      WriteCsv(std::cout, rows);
      // The CSV holds the figures only; how incomplete runs ended goes to
      // standard error.
      for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].end != RunEnd::kComplete) {
          std::cerr << "memscale-report: run " << i + 1 << " (" << Printable(runs[i].source)
                    << ", line " << runs[i].first_line << "): " << DescribeEnd(runs[i]) << "\n";
        }
      }
      break;
    case Format::kJson:
      WriteJson(std::cout, runs, rows, notes, set.machine, set.whose);
      break;
  }
  if (!Written()) return kToolFailed;

  // After the report of what a failed --repeat made, its status.
  if (!options.plot.empty()) {
    bool drawable = false;
    for (const Row& r : rows) drawable |= r.best_resolved;
    if (!drawable) return NothingToDraw(options.plot);
    const int plotted =
        Plot(GnuplotScript(rows, EndsWithIgnoringCase(options.plot, ".png")), options.plot);
    if (plotted != kOk) return plotted;
  }
  if (!options.curve.empty()) {
    if (!set.machine.hierarchy.measured()) {
      std::cerr << "memscale-report: no measured curve to draw in " << Printable(options.curve)
                << ": the caches are measured for runs made here (--repeat, standard input, "
                   "--measure) and kept in saved results\n";
      return kBadInput;
    }
    const int plotted = Plot(
        CurveGnuplotScript(set.machine, EndsWithIgnoringCase(options.curve, ".png")),
        options.curve);
    if (plotted != kOk) return plotted;
  }
  return read;
}

namespace {

// --compare: each argument a set, "label=path" or a path named by itself.
int CompareSets(const Options& options) {
  std::vector<Set> sets;
  for (const std::string& arg : options.files) {
    Set set;
    std::string path = arg;
    // Without a label, the file's name.
    set.label = arg == "-" ? "<stdin>" : arg.substr(arg.find_last_of('/') + 1);
    const size_t equals = arg.find('=');
    if (equals != std::string::npos && equals > 0 && !IsReadableFile(arg)) {
      set.label = arg.substr(0, equals);
      path = arg.substr(equals + 1);
    }
    RunSet read;
    const int status = ReadInputs({path}, false, &read);
    if (status != kOk) return status;
    if (read.runs.empty()) {
      std::cerr << "memscale-report: " << Printable(path) << ": no memscale output in it\n";
      return kBadInput;
    }
    MeasureHere(&read, false);
    set.runs = read.runs;
    set.machine = read.machine;
    set.whose = read.whose;
    sets.push_back(set);
  }
  const Comparison comparison = Compare(sets);
  switch (options.format) {
    case Format::kTable:
      WriteComparisonTable(std::cout, sets, comparison);
      break;
    case Format::kCsv:
      WriteComparisonCsv(std::cout, sets, comparison);
      break;
    case Format::kJson:
      WriteComparisonJson(std::cout, sets, comparison);
      break;
  }
  if (!Written()) return kToolFailed;
  if (options.plot.empty()) return kOk;
  std::vector<size_t> left_out;
  const std::string script =
      CompareGnuplotScript(sets, EndsWithIgnoringCase(options.plot, ".png"), &left_out);
  if (script.empty()) return NothingToDraw(options.plot);
  for (size_t k : left_out) {
    std::cerr << "memscale-report: set " << k + 1 << " (" << Printable(sets[k].label)
              << ") is not in the chart: " << kNoPoint << "\n";
  }
  return Plot(script, options.plot);
}

}  // namespace

namespace {

// --hierarchy: this machine's caches as measured, without runs: the curve,
// its levels and the machine.
int ShowHierarchy(const Options& options) {
  Machine machine = ReadThisMachine();
  if (!MeasurePassKernel(&machine)) {
    std::cerr << "memscale-report: QueryPerformanceCounter failed\n";
    return kToolFailed;
  }
  MeasureCaches(&machine);
  if (!machine.hierarchy.measured()) return kToolFailed;
  const Hierarchy& h = machine.hierarchy;
  std::vector<std::string> notes = HierarchyNotes(machine);
  notes.push_back("machine: " + DescribeMachine(machine));
  switch (options.format) {
    case Format::kTable: {
      char line[128];
      snprintf(line, sizeof line, "%.1f s", h.seconds);
      std::cout << "memscale-report: this machine's caches, measured in " << line
                << " with the pass memscale times\n"
                << "each point: the threads, each with a private array, released together; "
                << "the fastest of " << kSweepRepetitions
                << " repetitions; GB/s = 10^9 bytes read and written per second over all "
                   "threads\n\n";
      snprintf(line, sizeof line, "%7s %16s %10s\n", "threads", "working set MiB", "GB/s");
      std::cout << line;
      for (const CurvePoint& p : h.points) {
        snprintf(line, sizeof line, "%7d %16.2f %10.2f%s\n", p.threads,
                 p.bytes / (1024.0 * 1024.0), p.gbps,
                 p.discarded ? "  (not used: the system paged during it)" : "");
        std::cout << line;
      }
      std::cout << "\n";
      for (const std::string& note : notes) std::cout << "note: " << Printable(note) << "\n";
      break;
    }
    case Format::kCsv:
      std::cout << "threads,bytes,gbps,discarded\n";
      for (const CurvePoint& p : h.points) {
        char gbps[32];
        snprintf(gbps, sizeof gbps, "%.3f", p.gbps);
        std::cout << p.threads << ',' << p.bytes << ',' << gbps << ','
                  << (p.discarded ? "true" : "false") << '\n';
      }
      break;
    case Format::kJson: {
      nlohmann::ordered_json json = {{"format", "memscale-report-hierarchy"},
                                     {"format_version", 1},
                                     {"machine", MachineToJson(machine, "measured here")},
                                     {"hierarchy", HierarchyToJson(h)},
                                     {"notes", nlohmann::ordered_json::array()}};
      for (const std::string& note : notes) json["notes"].push_back(ValidUtf8(note));
      std::cout << json.dump(2) << "\n";
      break;
    }
  }
  if (!Written()) return kToolFailed;
  if (options.plot.empty()) return kOk;
  return Plot(CurveGnuplotScript(machine, EndsWithIgnoringCase(options.plot, ".png")),
              options.plot);
}

}  // namespace
