// --compare: sets of runs side by side, each against the first.
#include <iostream>

#include "app/app.h"
#include "compare/compare.h"
#include "text/text.h"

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
    // A saved comparison brings each of its sets, as they were compared.
    if (!read.compared.empty()) {
      sets.insert(sets.end(), read.compared.begin(), read.compared.end());
      continue;
    }
    if (read.runs.empty() && read.measured.scaling.measured()) {
      std::cerr << "memscale-report: " << Printable(path)
                << ": a thread sweep saved alone (--scaling --json), without runs: --compare "
                   "sets runs side by side; show the sweep with memscale-report FILE\n";
      return kBadInput;
    }
    if (read.runs.empty()) {
      std::cerr << "memscale-report: " << Printable(path) << ": no memscale output in it\n";
      return kBadInput;
    }
    MeasureHere(&read, false);
    // The runs as read, under this argument's label.
    Set as_read = read;
    as_read.label = set.label;
    sets.push_back(as_read);
  }
  return DeliverComparison(options, sets);
}

int DeliverComparison(const Options& options, const std::vector<Set>& sets) {
  const Comparison comparison = JudgeComparison(sets);
  Rendering rendering;
  rendering.title = "comparison of " + std::to_string(sets.size()) + " sets of runs";
  rendering.answer = ComparisonAnswer(sets, comparison);
  rendering.findings = [&](std::ostream& out) {
    WriteComparisonTable(out, sets, comparison, Detail::kFull);
  };
  rendering.grid = [&] { return ComparisonGrid(sets, comparison); };
  for (const Set& set : sets) {
    rendering.machines.push_back(
        {set.label, DescribeMachine(set.machine, set.measured, Detail::kFull)});
  }
  rendering.table = [&](std::ostream& out) {
    WriteComparisonTable(out, sets, comparison, options.verbose ? Detail::kFull : Detail::kBrief);
  };
  rendering.csv = [&](std::ostream& out) { WriteComparisonCsv(out, sets, comparison); };
  rendering.json = [&](std::ostream& out) { WriteComparisonJson(out, sets, comparison); };
  // A set with no point to draw is left out of the chart, and said so.
  Chart chart;
  chart.title = "the sets' bandwidth by workers";
  chart.file = options.plot;
  chart.script = [&](bool png) {
    std::vector<size_t> left_out;
    const std::string script = CompareGnuplotScript(sets, comparison, png, &left_out);
    if (script.empty()) return script;
    for (size_t k : left_out) {
      std::cerr << "memscale-report: set " << k + 1 << " (" << Printable(sets[k].label)
                << ") is not in the chart: " << kNoPoint << "\n";
    }
    return script;
  };
  return Deliver(options, rendering, {chart});
}
