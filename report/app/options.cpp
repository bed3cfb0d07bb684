// The command line: the options, their values and which go together.
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "app/app.h"
#include "input/input.h"
#include "text/text.h"

namespace {

// The most runs --repeat takes: each lasts tens of seconds.
constexpr long kMaxRepeat = 1000;
// A stated peak: at least what saved results keep (three decimals), at
// most far beyond any machine's memory.
constexpr double kLeastPeak = 0.001;
constexpr double kMostPeak = 1e6;

const char kUsage[] =
    "usage: memscale-report [--csv | --json] [--plot FILE.svg|FILE.png] [FILE ...]\n"
    "       memscale-report --repeat K [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...\n"
    "       memscale-report --hierarchy [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --scaling [--csv | --json] [--plot FILE.svg|FILE.png] [--peak GBPS]\n"
    "       memscale-report --help | --version\n"
    "The table's notes fit a screen; --verbose gives them in full, as --json always does.\n"
    "Reads memscale's output from the FILEs (or standard input, or '-'), or runs memscale\n"
    "K times, and reports bandwidth and scaling per worker count.\n"
    "Runs made here (--repeat, standard input) are judged by this machine's caches as\n"
    "measured (up to 10 s; --no-measure skips it); --measure does so for FILEs made here\n"
    "too. --curve FILE draws that curve. --hierarchy measures and shows the caches alone.\n"
    "--peak GBPS: a peak you state (not measured); bandwidth is also shown as a share of it.\n";

// A bad command line: what is wrong, and where the usage is, in one line
// each; the whole usage would bury the one that matters.
int Usage(const std::string& problem) {
  std::cerr << "memscale-report: " << problem << "\n"
            << "memscale-report: --help tells the usage\n";
  return kBadInput;
}

}  // namespace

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
    const bool takes_value =
        arg == "--plot" || arg == "--repeat" || arg == "--curve" || arg == "--peak";
    if (has_value && !takes_value &&
        (arg == "--csv" || arg == "--json" || arg == "--compare" || arg == "--help" ||
         arg == "--version" || arg == "--hierarchy" || arg == "--scaling" || arg == "--measure" ||
         arg == "--no-measure" || arg == "--verbose")) {
      return Usage(arg + " takes no value: " + Printable(argv[i], kEchoLimit));
    }
    if (takes_value && !has_value) {
      if (++i == argc) {
        return Usage(arg == "--repeat" ? "--repeat needs a count"
                     : arg == "--peak" ? "--peak needs a bandwidth in GB/s"
                                       : arg + " needs a file name");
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
    } else if (arg == "--scaling") {
      options->scaling = true;
    } else if (arg == "--measure") {
      options->measure = true;
    } else if (arg == "--no-measure") {
      options->no_measure = true;
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--peak") {
      char* end = nullptr;
      errno = 0;
      options->peak_gbps = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || errno != 0 || !(options->peak_gbps >= kLeastPeak) ||
          options->peak_gbps > kMostPeak) {
        return Usage("--peak takes a bandwidth in GB/s from 0.001 to 1000000: " +
                     Printable(value, kEchoLimit));
      }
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
  if (options->compare && options->repeat > 0) {
    return Usage("--compare reads saved results; it runs nothing (no --repeat)");
  }
  if (options->repeat > 0 && !options->files.empty()) {
    return Usage("--repeat reads no files");
  }
  if (options->compare && options->files.size() < 2) {
    return Usage("--compare takes two or more files, the baseline first");
  }
  if (options->hierarchy && (options->repeat > 0 || options->compare || options->measure ||
                             !options->files.empty() || !options->curve.empty())) {
    return Usage("--hierarchy reads no runs (its chart is --plot)");
  }
  if (options->scaling &&
      (options->repeat > 0 || options->compare || options->measure || options->hierarchy ||
       options->no_measure || !options->files.empty() || !options->curve.empty())) {
    return Usage("--scaling measures alone: it reads no runs (its chart is --plot)");
  }
  if (options->peak_gbps > 0 && (options->compare || options->hierarchy)) {
    return Usage("--peak goes with --scaling or a report of runs");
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
