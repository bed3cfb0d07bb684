// memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]
// memscale-report --repeat K [--csv | --json] [--plot FILE]
//
// Reads memscale's output from the files named, or from standard input, or
// runs memscale K times itself, and reports per worker count the best, the
// median and the spread of the times, the bandwidth they give, and how the
// bandwidth scales.
//
// Exit status: 0 when the report is written; 1 when memscale or gnuplot
// cannot be run or fail; 2 for bad input or a bad command line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "report.h"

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
    "Reads memscale's output from the FILEs (or standard input, or '-'), or runs memscale\n"
    "K times, and reports bandwidth and scaling per worker count.\n";

int Usage(const std::string& problem) {
  std::cerr << "memscale-report: " << problem << "\n" << kUsage;
  return kBadInput;
}

enum class Format { kTable, kCsv, kJson };

struct Options {
  Format format = Format::kTable;
  std::string plot;
  long repeat = 0;
  std::vector<std::string> files;
};

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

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
        return Usage("--plot writes .svg or .png files: " + options->plot);
      }
      if (HasControlCharacter(options->plot)) {
        return Usage("--plot: the file name holds a control character");
      }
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
      return -1;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (options->repeat > 0 && !options->files.empty()) {
    return Usage("--repeat reads no files");
  }
  return kOk;
}

int ReportParseError(const ParseError& e) {
  std::cerr << "memscale-report: " << e.source << ":" << e.line << ": " << e.why << ": "
            << e.text << "\n";
  return kBadInput;
}

// The memscale installed beside this program, else the one on PATH.
std::string FindMemscale() {
  const std::string directory = ProgramDirectory();
  const std::string beside = directory + "/memscale" MEMSCALE_EXE_SUFFIX;
  if (!directory.empty() && IsExecutable(beside)) return beside;
  return "memscale" MEMSCALE_EXE_SUFFIX;
}

int RunMemscale(long repeat, std::vector<Run>* runs) {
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

int ReadInputs(const std::vector<std::string>& files, std::vector<Run>* runs) {
  if (files.empty()) {
    ParseError error;
    if (!ParseRuns(std::cin, "<stdin>", runs, &error)) return ReportParseError(error);
    return kOk;
  }
  for (const std::string& name : files) {
    ParseError error;
    if (name == "-") {
      if (!ParseRuns(std::cin, "<stdin>", runs, &error)) return ReportParseError(error);
      continue;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::cerr << "memscale-report: cannot open " << name << "\n";
      return kBadInput;
    }
    if (!ParseRuns(in, name, runs, &error)) return ReportParseError(error);
  }
  return kOk;
}

int Plot(const std::vector<Row>& rows, const std::string& file) {
  const ProcessResult result = RunAndFeed({"gnuplot"}, GnuplotScript(rows, file));
  if (!result.started) {
    std::cerr << "memscale-report: cannot draw " << file
              << ": gnuplot not found (install it, e.g. the Debian package gnuplot-nox): "
              << result.error << "\n";
    return kToolFailed;
  }
  if (result.status != 0 || !result.error.empty()) {
    std::cerr << "memscale-report: gnuplot failed to draw " << file << " (status "
              << result.status << ")\n";
    return kToolFailed;
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed != kOk) return parsed < 0 ? kOk : parsed;

  std::vector<Run> runs;
  const int read = options.repeat > 0 ? RunMemscale(options.repeat, &runs)
                                      : ReadInputs(options.files, &runs);
  if (read != kOk) return read;
  if (runs.empty()) {
    std::cerr << "memscale-report: no memscale output in the input\n";
    return kBadInput;
  }

  const std::vector<Row> rows = Summarize(runs);
  const std::vector<std::string> notes = ContextNotes(ReadContext("/sys"));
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
          std::cerr << "memscale-report: run " << i + 1 << " (" << runs[i].source << ", line "
                    << runs[i].first_line << "): " << DescribeEnd(runs[i]) << "\n";
        }
      }
      break;
    case Format::kJson:
      WriteJson(std::cout, runs, rows, notes);
      break;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "memscale-report: cannot write to standard output\n";
    return kToolFailed;
  }

  if (!options.plot.empty() && rows.empty()) {
    std::cerr << "memscale-report: no finished trial to draw\n";
    return kToolFailed;
  }
  return options.plot.empty() ? kOk : Plot(rows, options.plot);
}
