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
// ParseOptions compares with both limits included, and main never sees a peak outside them,
// because a refused command line ends the program there.
constexpr double kMostPeak = 1e6;
// --precision in per cent: finer than a tenth of one is below what the
// clock's millisecond gives a trial; coarser than half says nothing.
constexpr double kLeastPrecision = 0.1;
// Both limits are in per cent, as typed, and are compared before the division by 100: "--precision
// 2" is checked as 2 and kept as 0.02.
constexpr double kMostPrecision = 50;
// --budget in seconds: at least one run's worth, at most a day.
constexpr double kLeastBudget = 1;
constexpr double kMostBudget = 86400;

// The defaults quoted in this text (2 %, 60 seconds, 5 rounds) are plain words tied to no
// constant, so a change to one of them has to be made here by hand too.
const char kUsage[] =
    "usage: memscale-report [--csv | --json | --format F] [--output FILE] [--plot FILE.svg|FILE.png]\n"
    "                       [FILE ...]\n"
    "       memscale-report --repeat K|auto [--precision P] [--budget S] [--latency] [--csv | --json]\n"
    "                       [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --compare [--csv | --json] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...\n"
    "       memscale-report --configs [--repeat K|auto] [--csv | --json] [--plot FILE]\n"
    "                       LABEL=COMMAND LABEL=COMMAND ...\n"
    "       memscale-report --hierarchy [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --scaling [--latency] [--matrix] [--csv | --json] [--plot FILE.svg|FILE.png] [--peak GBPS]\n"
    "       memscale-report --latency [--csv | --json] [--plot FILE.svg|FILE.png]\n"
    "       memscale-report --fleet [--csv | --json] [--plot FILE.svg|FILE.png] FILE|FOLDER ...\n"
    "       memscale-report --help | --version\n"
    "The table's notes fit a screen; --verbose gives them in full, as --json always does.\n"
    "Reads memscale's output from the FILEs (or standard input, or '-'), or runs memscale\n"
    "K times, and reports bandwidth and scaling per worker count.\n"
    "Runs made here (--repeat, standard input) are judged by this machine's caches as\n"
    "measured (up to 10 s; --no-measure skips it); --measure does so for FILEs made here\n"
    "too. --curve FILE draws that curve. --hierarchy measures and shows the caches alone.\n"
    "--peak GBPS: a peak you state (not measured); bandwidth is also shown as a share of it.\n"
    "--latency measures latency at rest and under load here and names what limits bandwidth\n"
    "(up to 10 s), alone or with --scaling or runs made here; its charts are FILE and\n"
    "FILE-sizes (FILE-latency where the sweep's or the runs' chart takes FILE).\n"
    "--scaling on a machine of several NUMA nodes also measures bandwidth and latency node by\n"
    "node (each node's cores against each node's memory); --matrix does so on one node too.\n"
    "--repeat auto runs memscale until the 95 % interval of every N's median bandwidth lies\n"
    "within P % of it (--precision, default 2) or S seconds pass (--budget, default 60).\n"
    "--configs runs memscale under each COMMAND (a prefix such as 'taskset -c 0', split into\n"
    "words here and run without a shell; empty for memscale alone) in shuffled rounds, 5 by\n"
    "default, and compares them as --compare does.\n"
    "--format F: table, csv, json, gbench (Google Benchmark's JSON, for runs), openmetrics\n"
    "(Prometheus' text, for runs, --scaling and --latency), html (one page to share, with\n"
    "its charts and its saved results, which memscale-report reads back as it reads JSON)\n"
    "or markdown (to paste into an issue). --output FILE writes the report\n"
    "there whole, never in part ({node}: SLURMD_NODENAME, else the host name); every mode\n"
    "takes both.\n"
    "--fleet groups many machines' saved results by what should make them alike and names\n"
    "each machine clearly below its group, with what its system tells differently.\n";

// Every option, and whether it takes a value ("--plot FILE" or
// "--plot=FILE").
struct KnownOption {
  const char* name;
  bool takes_value;
};
// An option needs a row here and a branch in ParseOptions. One that takes a value but has no true
// here would leave its value to be read as the next argument, often as a file. One without a value
// and without a row would accept "--name=x" and drop the x. A row with no branch ends as an
// unknown option.
const KnownOption kKnownOptions[] = {
    {"--csv", false},     {"--json", false},       {"--plot", true},      {"--curve", true},
    {"--repeat", true},   {"--peak", true},        {"--compare", false},  {"--hierarchy", false},
    {"--scaling", false}, {"--latency", false},    {"--measure", false},    {"--no-measure", false}, {"--verbose", false},
    {"--help", false},    {"--version", false},    {"--precision", true}, {"--budget", true},
    {"--configs", false},  {"--output", true},     {"--format", true},   {"--fleet", false},
    {"--matrix", false},
};

// --format's names, and the format each gives.
struct FormatName {
  const char* name;
  Format format;
};
const FormatName kFormatNames[] = {
    {"table", Format::kTable},   {"csv", Format::kCsv},
    {"json", Format::kJson},     {"gbench", Format::kGbench},
    {"openmetrics", Format::kOpenMetrics}, {"html", Format::kHtml},
    {"markdown", Format::kMarkdown},
};

// The option of that name; null for none.
const KnownOption* FindOption(const std::string& name) {
  // Names match whole and with their dashes: "--rep" is not taken for "--repeat". The caller has
  // cut off any "=VALUE" before it asks.
  for (const KnownOption& option : kKnownOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// What a command line gave, as bits, for the rules of which go together.
enum Given : unsigned {
  // Some bits stand for an option seen, others for a count of arguments or for something absent.
  // Those for absence exist because a rule can only test for bits that are set: "--matrix without
  // --scaling" has to become kMatrixGiven together with kNotScalingGiven.
  kCompareGiven = 1u << 0,
  kHierarchyGiven = 1u << 1,
  kScalingGiven = 1u << 2,
  kRepeatGiven = 1u << 3,
  // Left unset under --configs, whose arguments are LABEL=COMMAND pairs, although those are stored
  // in options->files as well.
  kFilesGiven = 1u << 4,
  kUnderTwoFiles = 1u << 5,
  kMeasureGiven = 1u << 6,
  kNoMeasureGiven = 1u << 7,
  kCurveGiven = 1u << 8,
  kPeakGiven = 1u << 9,
  kLatencyGiven = 1u << 10,
  // Also means no FILEs and no --measure. It is worked out after the loop, since an option further
  // along the command line can still end it.
  kLatencyAlone = 1u << 11,  // --latency with no sweep and no runs
  kNotMeasureGiven = 1u << 12,
  kPlanGiven = 1u << 13,     // --precision or --budget
  kNotAutoGiven = 1u << 14,  // no --repeat auto
  kConfigsGiven = 1u << 15,
  kGbenchGiven = 1u << 16,
  kOpenMetricsGiven = 1u << 17,
  kFleetGiven = 1u << 18,
  kUnderOneFile = 1u << 20,
  kMatrixGiven = 1u << 21,
  kNotScalingGiven = 1u << 22,
};

// Which options go together, checked in this order: a command line that
// gave all of `when` and any of `refused` is refused with `problem`. Each
// mode's line says what it does not take.
struct Together {
  // Several bits here must all be given: kLatencyGiven | kFilesGiven applies to "--latency a.txt"
  // but not to "--latency" by itself.
  unsigned when;
  unsigned refused;
  const char* problem;
};
// The first match gives the message, so the order decides which problem is told. "--compare
// --repeat 3 a b" breaks both the --compare row and the "--repeat reads no files" row; the
// --compare row stands earlier and explains more. The rows must also keep refusing each pair of
// mode options, because the choice of mode at the end of ParseOptions relies on it.
const Together kTogether[] = {
    {kFleetGiven,
     kCompareGiven | kConfigsGiven | kHierarchyGiven | kScalingGiven | kLatencyGiven |
         kRepeatGiven | kMeasureGiven | kNoMeasureGiven | kCurveGiven | kPeakGiven |
         kGbenchGiven | kOpenMetricsGiven,
     "--fleet reads saved results of many machines (with a format, --output and --plot)"},
    {kFleetGiven, kUnderOneFile, "--fleet takes files or folders of saved results"},
    {kConfigsGiven,
     kCompareGiven | kHierarchyGiven | kScalingGiven | kLatencyGiven | kMeasureGiven |
         kCurveGiven | kPeakGiven,
     "--configs runs memscale under each LABEL=COMMAND and compares them (with --repeat, "
     "--no-measure, --plot and a format)"},
    {kCompareGiven, kRepeatGiven, "--compare reads saved results; it runs nothing (no --repeat)"},
    {kRepeatGiven, kFilesGiven, "--repeat reads no files"},
    {kCompareGiven, kUnderTwoFiles, "--compare takes two or more files, the baseline first"},
    {kHierarchyGiven, kRepeatGiven | kCompareGiven | kMeasureGiven | kFilesGiven | kCurveGiven,
     "--hierarchy reads no runs (its chart is --plot)"},
    {kScalingGiven,
     kRepeatGiven | kCompareGiven | kMeasureGiven | kHierarchyGiven | kNoMeasureGiven |
         kFilesGiven | kCurveGiven,
     "--scaling measures alone: it reads no runs (its chart is --plot)"},
    {kLatencyGiven, kCompareGiven | kHierarchyGiven | kNoMeasureGiven | kCurveGiven,
     "--latency measures here: alone, with --scaling, or with runs made here (its charts are "
     "--plot)"},
    {kLatencyGiven | kFilesGiven, kNotMeasureGiven,
     "--latency goes with FILEs only where --measure says they were made here"},
    {kMatrixGiven, kNotScalingGiven,
     "--matrix goes with --scaling: it measures the node matrix on one node too"},
    {kPeakGiven, kCompareGiven | kHierarchyGiven, "--peak goes with --scaling or a report of runs"},
    {kPeakGiven, kLatencyAlone, "--peak goes with --scaling or a report of runs"},
    {kNoMeasureGiven, kMeasureGiven | kHierarchyGiven,
     "--no-measure goes with neither --measure nor --hierarchy"},
    {kMeasureGiven, kRepeatGiven | kCompareGiven,
     "--measure is for FILEs of memscale's lines made on this machine"},
    {kCurveGiven, kCompareGiven, "--curve draws one machine's measured curve: not with --compare"},
    {kPlanGiven, kNotAutoGiven, "--precision and --budget go with --repeat auto"},
    {kGbenchGiven, kCompareGiven | kConfigsGiven | kHierarchyGiven | kScalingGiven | kLatencyAlone,
     "--format gbench gives a report of runs (one benchmark per worker count), read or made "
     "here"},
    {kOpenMetricsGiven, kCompareGiven | kConfigsGiven | kHierarchyGiven,
     "--format openmetrics gives a report of runs, --scaling or --latency"},
};

// A bad command line: what is wrong, and where the usage is, in one line
// each; the whole usage would bury the one that matters.
int Usage(const std::string& problem) {
  // The problem is printed as it is, so callers pass what the user typed through Printable first.
  // Option names put in directly have already matched a known one.
  std::cerr << "memscale-report: " << problem << "\n"
            << "memscale-report: --help tells the usage\n";
  return kBadInput;
}

}  // namespace

// Returns kOk when options is complete and main may go on, -1 when --help or --version has
// answered, and otherwise the exit status with the reason already told. After anything but kOk the
// options may be half filled and are not to be used. The loop reads each argument by itself; what
// depends on several of them waits until it has ended, so that options may come in any order.
int ParseOptions(int argc, char** argv, Options* options) {
  bool only_files = false;
  bool format_given = false;
  unsigned given = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" counts as an input, not an option. After "--" everything does, which lets a file
    // whose name begins with a dash be given.
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      options->files.push_back(arg);
      continue;
    }
    // "--plot=FILE" and "--repeat=K" as well as "--plot FILE" and "--repeat K".
    std::string value;
    bool has_value = false;
    const size_t equals = arg.find('=');
    // Only arguments with two dashes are split, and at the first equals sign: "--plot=a=b.svg"
    // gives "--plot" and "a=b.svg". LABEL=FILE never gets this far, having been stored whole
    // above.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.erase(equals);
      has_value = true;
    }
    const KnownOption* known = FindOption(arg);
    const bool takes_value = known != nullptr && known->takes_value;
    // Echoes argv[i] because arg has lost its value by now. An unknown name with a value passes
    // this test and is refused at the end of the chain.
    if (has_value && known != nullptr && !takes_value) {
      return Usage(arg + " takes no value: " + Printable(argv[i], kEchoLimit));
    }
    if (takes_value && !has_value) {
      // The next argument becomes the value whatever it looks like, even with a leading dash. The
      // step forward also keeps the loop from reading it again as a file or an option.
      if (++i == argc) {
        return Usage(arg == "--repeat"      ? "--repeat needs a count"
                     : arg == "--peak"      ? "--peak needs a bandwidth in GB/s"
                     : arg == "--precision" ? "--precision needs a share in per cent"
                     : arg == "--budget"    ? "--budget needs seconds"
                                            : arg + " needs a file name");
      }
      value = argv[i];
    }
    // "--=x" also leaves "--" in arg after the split; has_value keeps it from ending the options,
    // and it is refused as unknown.
    if (arg == "--" && !has_value) {
      only_files = true;
    } else if (arg == "--csv" || arg == "--json" || arg == "--format") {
      Format format = arg == "--csv" ? Format::kCsv : Format::kJson;
      if (arg == "--format") {
        const FormatName* named = nullptr;
        for (const FormatName& f : kFormatNames) {
          if (value == f.name) named = &f;
        }
        if (named == nullptr) {
          return Usage("--format takes table, csv, json, gbench, openmetrics, html or markdown: " +
                       Printable(value, kEchoLimit));
        }
        format = named->format;
      }
      // The same format given twice passes, as in "--json --format json"; "--csv --json" does not.
      // As a second, different format is refused here, the gbench and openmetrics bits set below
      // always agree with options->format.
      if (format_given && format != options->format) {
        return Usage("choose one format (--csv, --json or --format)");
      }
      format_given = true;
      options->format = format;
      if (format == Format::kGbench) given |= kGbenchGiven;
      if (format == Format::kOpenMetrics) given |= kOpenMetricsGiven;
    } else if (arg == "--output") {
      if (value.empty()) return Usage("--output needs a file name");
      options->output = value;
    } else if (arg == "--plot" || arg == "--curve") {
      (arg == "--plot" ? options->plot : options->curve) = value;
      // An empty value fails this test too, so a curve that is not empty can stand for "--curve
      // was given" after the loop.
      if (!EndsWithIgnoringCase(value, ".svg") && !EndsWithIgnoringCase(value, ".png")) {
        return Usage(arg + " writes .svg or .png files: " + Printable(value));
      }
    } else if (arg == "--compare") {
      given |= kCompareGiven;
    } else if (arg == "--configs") {
      given |= kConfigsGiven;
    } else if (arg == "--fleet") {
      given |= kFleetGiven;
    } else if (arg == "--hierarchy") {
      given |= kHierarchyGiven;
    } else if (arg == "--scaling") {
      given |= kScalingGiven;
    } else if (arg == "--latency") {
      given |= kLatencyGiven;
      // Kept beside the bit because the mode does not always tell it: with --scaling or with runs,
      // latency is measured as an addition to another mode.
      options->latency = true;
    } else if (arg == "--matrix") {
      given |= kMatrixGiven;
      options->matrix = true;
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
      // strtod leaves end at the terminator for an empty string, hence the separate test for that.
      // The lower limit is written as a negated >= so that "nan", which compares false with
      // everything, is refused as well; "inf" fails the upper limit.
      if (value.empty() || *end != '\0' || errno != 0 || !(options->peak_gbps >= kLeastPeak) ||
          options->peak_gbps > kMostPeak) {
        return Usage("--peak takes a bandwidth in GB/s from 0.001 to 1000000: " +
                     Printable(value, kEchoLimit));
      }
    } else if (arg == "--precision" || arg == "--budget") {
      const bool precision = arg == "--precision";
      const double least = precision ? kLeastPrecision : kLeastBudget;
      const double most = precision ? kMostPrecision : kMostBudget;
      char* end = nullptr;
      errno = 0;
      const double number = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || errno != 0 || !(number >= least) || number > most) {
        return Usage(arg + (precision ? " takes a share in per cent from " : " takes seconds from ") +
                     NumberText("%g", least) + " to " + NumberText("%g", most) + ": " +
                     Printable(value, kEchoLimit));
      }
      (precision ? options->precision : options->budget_seconds) =
          precision ? number / 100 : number;
      // Whether --repeat auto goes with it is asked only after the loop, so "--budget 30 --repeat
      // auto" is as good as the other order.
      given |= kPlanGiven;
    } else if (arg == "--repeat" && value == "auto") {
      // Each form of --repeat clears what the other sets, so the last one counts: "--repeat 5
      // --repeat auto" leaves repeat at 0 and repeat_auto true.
      options->repeat_auto = true;
      options->repeat = 0;
    } else if (arg == "--repeat") {
      options->repeat_auto = false;
      char* end = nullptr;
      errno = 0;
      options->repeat = std::strtol(value.c_str(), &end, 10);
      // The whole value must be a decimal number: "1e3" stops at the e and is refused. A number
      // too large for a long sets errno.
      if (value.empty() || *end != '\0' || errno != 0 || options->repeat < 1 ||
          options->repeat > kMaxRepeat) {
        return Usage("--repeat takes a count from 1 to " + std::to_string(kMaxRepeat) +
                     ", or auto");
      }
    } else if (arg == "--help" || arg == "-h") {
      // Answers as soon as it is reached: "--help --bogus" prints the usage, while "--bogus
      // --help" is refused first.
      std::cout << kUsage;
      return -1;  // done: main checks that the usage was written
    } else if (arg == "--version") {
      std::cout << "memscale-report " MEMSCALE_VERSION "\n";
      return -1;
    } else {
      return Usage("unknown option " + Printable(argv[i], kEchoLimit));
    }
  }
  // Read from the options rather than noted in the loop, so that only the last --repeat has a say.
  if (options->repeat > 0 || options->repeat_auto) given |= kRepeatGiven;
  if (!options->repeat_auto) given |= kNotAutoGiven;
  // With --configs the arguments are configurations, not files.
  if (!options->files.empty() && !(given & kConfigsGiven)) given |= kFilesGiven;
  if (options->files.size() < 2) given |= kUnderTwoFiles;
  if (options->files.empty()) given |= kUnderOneFile;
  if (options->measure) given |= kMeasureGiven;
  if (options->no_measure) given |= kNoMeasureGiven;
  if (!options->curve.empty()) given |= kCurveGiven;
  // An accepted peak is at least kLeastPeak, so above zero means that one was given.
  if (options->peak_gbps > 0) given |= kPeakGiven;
  // "--latency" by itself gets the bit and becomes a mode of its own. "--latency --repeat 3" does
  // not: it stays a report of runs, with options->latency set.
  if ((given & kLatencyGiven) &&
      (given & (kScalingGiven | kFilesGiven | kRepeatGiven | kMeasureGiven)) == 0) {
    given |= kLatencyAlone;
  }
  if (!options->measure) given |= kNotMeasureGiven;
  if (!(given & kScalingGiven)) given |= kNotScalingGiven;
  for (const Together& rule : kTogether) {
    // All bits of when, but any one bit of refused, make a rule apply.
    if ((given & rule.when) == rule.when && (given & rule.refused) != 0) {
      return Usage(rule.problem);
    }
  }
  // The rules leave at most one mode option.
  options->mode = (given & kFleetGiven)       ? Mode::kFleet
                  : (given & kConfigsGiven)   ? Mode::kConfigs
                  : (given & kCompareGiven)   ? Mode::kCompare
                  : (given & kHierarchyGiven) ? Mode::kHierarchy
                  : (given & kScalingGiven)   ? Mode::kScaling
                  // With runs, latency is measured beside them.
                  : (given & kLatencyAlone)   ? Mode::kLatency
                                              : Mode::kRuns;
  return kOk;
}
