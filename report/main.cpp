// memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]
// memscale-report --repeat K [--csv | --json] [--plot FILE]
// memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...
// memscale-report --help | --version
//
// Reads memscale's output from the files named, or from standard input, or
// runs memscale K times itself, and reports per worker count the best, the
// median and the spread of the times, the bandwidth they give, and how the
// bandwidth scales.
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
#include "report.h"
#include "saved.h"

namespace {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kToolFailed = 1;
constexpr int kBadInput = 2;
// The most runs --repeat takes: each lasts tens of seconds.
constexpr long kMaxRepeat = 1000;
// Characters of a bad input line that a message shows: enough to recognise
// it, never a flood on the terminal.
constexpr size_t kEchoLimit = 80;

const char kUsage[] =
    "usage: memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]\n"
    "       memscale-report --repeat K [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...\n"
    "       memscale-report --help | --version\n"
    "Reads memscale's output from the FILEs (or standard input, or '-'), or runs memscale\n"
    "K times, and reports bandwidth and scaling per worker count.\n";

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
};

struct Options {
  Format format = Format::kTable;
  std::string plot;
  long repeat = 0;
  bool compare = false;
  std::vector<std::string> files;
};

// Returns kOk, or the status to end with after the usage message.
int ParseOptions(int argc, char** argv, Options* options) {
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      options->files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--csv" || arg == "--json") {
      if (options->format != Format::kTable) return Usage("choose one of --csv and --json");
      options->format = arg == "--csv" ? Format::kCsv : Format::kJson;
    } else if (arg == "--plot") {
      if (++i == argc) return Usage("--plot needs a file name");
      options->plot = argv[i];
      if (!EndsWithIgnoringCase(options->plot, ".svg") &&
          !EndsWithIgnoringCase(options->plot, ".png")) {
        return Usage("--plot writes .svg or .png files: " + Printable(options->plot));
      }
    } else if (arg == "--compare") {
      options->compare = true;
    } else if (arg == "--repeat") {
      if (++i == argc) return Usage("--repeat needs a count");
      char* end = nullptr;
      options->repeat = std::strtol(argv[i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || options->repeat < 1 ||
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
      return Usage("unknown option " + Printable(arg, kEchoLimit));
    }
  }
  if (options->repeat > 0 && !options->files.empty()) {
    return Usage("--repeat reads no files");
  }
  if (options->compare && (options->repeat > 0 || options->files.size() < 2)) {
    return Usage("--compare takes two or more files, the baseline first");
  }
  return kOk;
}

int ReportParseError(const ParseError& e) {
  std::cerr << "memscale-report: " << Printable(e.source) << ":" << e.line << ": " << e.why
            << ": " << Printable(e.text, kEchoLimit) << "\n";
  return kBadInput;
}

// The memscale installed beside this program, else the one on PATH.
std::string FindMemscale() {
  const std::string directory = ProgramDirectory();
  const std::string beside = directory + "/memscale" MEMSCALE_EXE_SUFFIX;
  if (!directory.empty() && IsExecutable(beside)) return beside;
  return "memscale" MEMSCALE_EXE_SUFFIX;
}

int RunMemscale(long repeat, RunSet* set) {
  std::vector<Run>* runs = &set->runs;
  set->machine = ReadThisMachine();
  set->whose = "measured where memscale-report ran the runs";
  const std::string memscale = FindMemscale();
  for (long k = 1; k <= repeat; ++k) {
    std::cerr << "memscale-report: run " << k << " of " << repeat << " (" << memscale
              << ") ..." << std::endl;
    std::string output;
    const ProcessResult result = RunAndCapture({memscale}, &output);
    if (!result.started) {
      std::cerr << "memscale-report: cannot run " << memscale << ": " << result.error << "\n";
      return kToolFailed;
    }
    std::istringstream in(output);
    ParseError error;
    if (!ParseRuns(in, "memscale run " + std::to_string(k), runs, &error)) {
      return ReportParseError(error);
    }
    if (result.status != 0) {
      std::cerr << "memscale-report: run " << k << " ended with status " << result.status
                << "\n";
    }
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

// Reads the whole of a file, or of standard input for "-". *reason is the
// system's word for a failure: a directory, a closed descriptor, a read error.
bool ReadWholeFile(const std::string& name, std::string* content, std::string* reason) {
  FILE* in = name == "-" ? stdin : fopen(name.c_str(), "rb");
  if (in == nullptr) {
    *reason = strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) content->append(buffer, got);
  const bool failed = ferror(in) != 0;
  if (failed) *reason = strerror(errno);
  if (in != stdin) fclose(in);
  return !failed;
}

// The runs of the inputs and the machine they describe. A saved JSON input
// carries its machine; memscale's own lines do not, so this machine is
// assumed for them, and the report says so.
int ReadInputs(std::vector<std::string> files, RunSet* set) {
  if (files.empty()) files.push_back("-");
  bool saved = false, raw = false, raw_files = false;
  for (const std::string& name : files) {
    const std::string source = name == "-" ? "<stdin>" : name;
    std::string content, reason;
    if (!ReadWholeFile(name, &content, &reason)) {
      std::cerr << "memscale-report: " << Printable(source) << ": " << reason << "\n";
      return kBadInput;
    }
    if (LooksLikeJson(content)) {
      Machine machine;
      std::string why;
      if (!ReadSavedResults(content, &set->runs, &machine, &why)) {
        std::cerr << "memscale-report: " << Printable(source) << ": " << why << "\n";
        return kBadInput;
      }
      if (!saved) {
        set->machine = machine;
        set->whose = "as saved with the runs in " + source;
      }
      saved = true;
      continue;
    }
    raw = true;
    raw_files |= name != "-";
    std::istringstream in(content);
    ParseError error;
    if (!ParseRuns(in, source, &set->runs, &error)) return ReportParseError(error);
  }
  if (saved) {
    if (raw) {
      set->whose += "; the other inputs are assumed to come from the same machine";
    }
  } else {
    set->machine = ReadThisMachine();
    // Which CPUs memscale could use is known only for runs made here, and
    // when files were made is not known: this report's time is not it.
    set->machine.usable_cpus = 0;
    if (raw_files) set->machine.date.clear();
    set->whose = raw_files
                     ? "assumed: this machine, though the files may have been made on another"
                     : "assumed: this machine, as standard input is most likely memscale run here";
  }
  return kOk;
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

// Standard output flushed and still good; otherwise says so.
bool Written() {
  std::cout.flush();
  if (std::cout) return true;
  std::cerr << "memscale-report: cannot write to standard output\n";
  return false;
}

int CompareSets(const Options& options);

}  // namespace

int main(int argc, char** argv) {
  PlugClosedStandardDescriptors();
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed < 0) return Written() ? kOk : kToolFailed;
  if (parsed != kOk) return parsed;
  if (options.compare) return CompareSets(options);

  RunSet set;
  const int read = options.repeat > 0 ? RunMemscale(options.repeat, &set)
                                      : ReadInputs(options.files, &set);
  if (read != kOk) return read;
  const std::vector<Run>& runs = set.runs;
  if (runs.empty()) {
    std::cerr << "memscale-report: no memscale output in the input\n";
    return kBadInput;
  }

  const std::vector<Row> rows = Summarize(runs);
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

  if (!options.plot.empty() && rows.empty()) {
    std::cerr << "memscale-report: no finished trial to draw\n";
    return kToolFailed;
  }
  if (options.plot.empty()) return kOk;
  return Plot(GnuplotScript(rows, EndsWithIgnoringCase(options.plot, ".png")), options.plot);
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
    const int status = ReadInputs({path}, &read);
    if (status != kOk) return status;
    if (read.runs.empty()) {
      std::cerr << "memscale-report: " << Printable(path) << ": no memscale output in it\n";
      return kBadInput;
    }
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
  return Plot(CompareGnuplotScript(sets, EndsWithIgnoringCase(options.plot, ".png")),
              options.plot);
}

}  // namespace
