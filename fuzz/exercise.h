// What every fuzz harness does with the runs it read: the whole report in
// every format, saved results read back (which must always work), and a
// comparison of the runs against what was read back.
#ifndef MEMSCALE_FUZZ_EXERCISE_H
#define MEMSCALE_FUZZ_EXERCISE_H

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "compare/compare.h"
#include "exports/exports.h"
#include "fleet/fleet.h"
#include "output/latency.h"
#include "output/output.h"
#include "page/page.h"
#include "saved/saved.h"
#include "text/text.h"
#include "judge/judge.h"

// A probe saved to three decimals comes back within half the last one, and
// a little for the double that holds it.
constexpr double kProbeRounding = 0.0005 + 1e-9;

// Latency read: every rendering, and saved again, read back alike.
inline void ExerciseLatency(const Machine& machine, const Measured& measured) {
  const Latency& latency = measured.latency;
  if (!latency.measured()) return;
  const LatencyReport report = JudgeLatency(latency, measured.scaling);
  const std::vector<Note> notes = LatencyNotes(latency, report);
  std::ostringstream table, csv, json;
  WriteLatencyTable(table, latency, notes, Detail::kBrief);
  WriteLatencyCsv(csv, latency);
  LoadedGnuplotScript(latency, report, false);
  SizesGnuplotScript(latency, report, true);
  WriteLatencyJson(json, machine, measured, report,
                   {NoteTexts(notes), {}, LimiterWords(report.limiter)}, "fuzz");
  std::vector<Run> none;
  Machine read;
  Measured read_measured;
  std::string why;
  if (!ReadSavedResults(json.str(), &none, &read, &read_measured, &why) ||
      read_measured.latency.at_rest.size() != latency.at_rest.size() ||
      read_measured.latency.loaded.size() != latency.loaded.size()) {
    abort();
  }
}

// The thread sweep read: every rendering, and saved again, read back with
// each point and its probe.
inline void ExerciseScaling(const Machine& machine, const Measured& measured) {
  const Scaling& scaling = measured.scaling;
  if (!scaling.measured()) return;
  const ScalingReport report = JudgeScaling(scaling);
  const std::vector<Note> notes = ScalingNotes(machine, scaling, report);
  std::ostringstream table, csv, json;
  WriteScalingTable(table, scaling, report, notes, Detail::kBrief);
  WriteScalingCsv(csv, scaling);
  ScalingGnuplotScript(scaling, report, {}, {}, false);
  WriteScalingJson(json, machine, measured, JudgeCurve(machine, measured.hierarchy), report,
                   JudgeLatency(measured.latency, scaling), {NoteTexts(notes), {}, ""}, "fuzz");
  std::vector<Run> none;
  Machine read;
  Measured read_measured;
  std::string why;
  if (!ReadSavedResults(json.str(), &none, &read, &read_measured, &why) ||
      read_measured.scaling.points.size() != scaling.points.size()) {
    abort();
  }
  for (size_t i = 0; i < scaling.points.size(); ++i) {
    if (std::fabs(read_measured.scaling.points[i].probe_gbps - scaling.points[i].probe_gbps) >
        kProbeRounding) {
      abort();
    }
  }
}

// The fleet's entry for one file: summed up, judged with two twins of it
// and one of half its figure, and rendered in every format.
inline void ExerciseFleet(const std::vector<Run>& runs, const Machine& machine,
                          const Measured& measured) {
  std::vector<FleetMachine> machines(3, SummarizeForFleet("fuzz", machine, measured, runs));
  machines.push_back(machines.front());
  // Half its figure, to the decimals a saved fleet keeps.
  machines.back().figure_gbps =
      SavedFigure(machines.back().figure_gbps / 2);
  const Fleet fleet = JudgeFleet(machines);
  std::ostringstream table, csv, json;
  WriteFleetTable(table, machines, fleet, {{"x", "y"}});
  WriteFleetCsv(csv, machines, fleet);
  WriteFleetJson(json, machines, fleet, {});
  if (!nlohmann::json::accept(json.str())) abort();
  // Saved, the fleet reads back: the same machines, judged the same.
  std::vector<FleetMachine> back;
  std::vector<FleetSkipped> skipped;
  std::string why;
  if (!ReadFleetJson(json.str(), &back, &skipped, &why) || back.size() != machines.size()) abort();
  std::ostringstream again;
  WriteFleetJson(again, back, JudgeFleet(back), {});
  if (again.str() != json.str()) abort();
}

inline void Exercise(const std::vector<Run>& runs, const Machine& machine,
                     const Measured& measured) {
  ExerciseLatency(machine, measured);
  ExerciseScaling(machine, measured);
  ExerciseFleet(runs, machine, measured);
  if (runs.empty()) return;
  const RunsReport report = JudgeRuns(machine, measured, runs);
  const std::vector<Note> notes = RunsNotes(report, machine, measured, Provenance(), Detail::kFull);
  std::ostringstream table, csv, json;
  WriteTable(table, runs, report.rows, report.verdicts, notes, Detail::kBrief);
  WriteCsv(csv, report.rows, report.verdicts);
  WriteJson(json, runs, report,
            {NoteTexts(notes), VerdictsWords(report.verdicts), LimiterWords(report.latency.limiter)},
            machine, measured, "fuzz");
  GnuplotScript(report.rows, report.verdicts, report.curve.levels, false);
  // Other tools' formats: Google Benchmark's JSON parses back, and the
  // OpenMetrics text ends with its end line.
  std::ostringstream gbench, metrics;
  WriteGbench(gbench, Undisturbed(runs, report.disturbed), machine);
  WriteOpenMetrics(metrics, machine, measured, report.rows, report.scaling);
  if (!nlohmann::json::accept(gbench.str())) abort();
  const std::string text = metrics.str();
  if (text.size() < 6 || text.compare(text.size() - 6, 6, "# EOF\n") != 0) abort();
  // The page holds the JSON whole, found again; Markdown is written.
  Page page;
  page.title = "fuzz";
  page.notes = notes;
  page.grid = RunsGrid(report.rows, report.verdicts);
  page.machines = {{"machine", DescribeMachine(machine, measured, Detail::kFull)}};
  page.json = json.str();
  std::ostringstream html, markdown;
  WriteHtmlPage(html, page);
  WriteMarkdown(markdown, page);
  std::string held, not_held;
  if (!SavedJsonOfPage(html.str(), &held, &not_held) ||
      nlohmann::json::parse(held) != nlohmann::json::parse(json.str())) {
    abort();
  }

  // What we write, we read back: anything else is a fault.
  std::vector<Run> back;
  Machine read;
  Measured read_measured;
  std::string why;
  std::vector<std::string> said;
  // Nothing we write is left out or mended as it is read.
  if (!ReadSavedResults(json.str(), &back, &read, &read_measured, &why, &said) || !said.empty() ||
      back.size() != runs.size() ||
      read_measured.scaling.points.size() != measured.scaling.points.size() ||
      read_measured.hierarchy.points.size() != measured.hierarchy.points.size()) {
    abort();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    // A probe is saved to three decimals.
    if (back[i].ms != runs[i].ms || back[i].end != runs[i].end ||
        back[i].failed_slots != runs[i].failed_slots ||
        std::fabs(back[i].probe_gbps - runs[i].probe_gbps) > kProbeRounding) {
      abort();
    }
  }

  const std::vector<Set> sets = {{"a", runs, machine, Provenance(), measured},
                                 {"=b", back, read, Provenance(), read_measured}};
  const Comparison c = JudgeComparison(sets);
  std::ostringstream compared;
  WriteComparisonTable(compared, sets, c, Detail::kBrief);
  WriteComparisonCsv(compared, sets, c);
  std::ostringstream comparison;
  WriteComparisonJson(comparison, sets, c);
  std::vector<size_t> left_out;
  CompareGnuplotScript(sets, c, true, &left_out);
  // The comparison reads back too, each set with its runs whole.
  std::vector<Set> saved_sets;
  std::vector<Run> none;
  if (!ReadSavedResults(comparison.str(), &none, &read, &read_measured, &why, &said,
                        &saved_sets) ||
      !said.empty() || saved_sets.size() != 2 || saved_sets[0].runs.size() != runs.size() ||
      saved_sets[1].runs.size() != back.size()) {
    abort();
  }
}

#endif  // MEMSCALE_FUZZ_EXERCISE_H
