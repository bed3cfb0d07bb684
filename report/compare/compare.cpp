// Sets of runs side by side: per worker count each set's bandwidth, its
// change against the first set (the baseline), whether the run times differ
// by the Mann-Whitney U test, and the geometric mean of the ratios.
#include "compare/compare.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/memscale.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

using Json = nlohmann::ordered_json;

// Colours of the sets' curves, one per set, repeating after eight.
const char* const kColours[] = {"#08519c", "#e6550d", "#31a354", "#756bb1",
                                "#636363", "#d6616b", "#8c6d31", "#17becf"};
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];
// Point shapes (filled circle, square, triangle, diamond, pentagon) and
// gnuplot's dash types 1 to 5, for each round of the colours.
const int kPointTypes[] = {7, 5, 9, 13, 15};
constexpr size_t kPointTypeCount = sizeof kPointTypes / sizeof kPointTypes[0];
constexpr size_t kDashTypes = 5;
// A p below this shows as "<0.001" in the table, whose three decimals
// would show 0.000.
constexpr double kSmallP = 0.001;

// A figure, or "" where there is none (NaN).
std::string Fixed(const char* format, double value) {
  return std::isnan(value) ? "" : NumberText(format, value);
}

// "the sets were measured under different busy shares ...": the share of
// the CPU time other work took for each set, said with the conclusion.
std::string BusySharesWords(const Comparison& c) {
  std::string shares;
  for (size_t s = 0; s < c.reports.size(); ++s) {
    const double share = c.reports[s].busy_first.share;
    shares += (s == 0 ? "set " : ", set ") + std::to_string(s + 1) + " " +
              (share < 0 ? std::string("not told") : Fixed("%.1f %%", 100 * share));
  }
  return "the sets were measured under different busy shares (other work's share of the CPU "
         "time: " + shares + "): a difference may be the other work's, not the sets'";
}

// "slower: N = 1-4 slower, N = 5-8 equivalent": set s's verdict over the
// curve, with each run of neighbouring N of one verdict, and the runs that
// would decide it where it is inconclusive.
std::string CurveWords(const Comparison& c, size_t s) {
  std::string groups;
  const std::vector<ComparisonRow>& rows = c.rows;
  for (size_t first = 0; first < rows.size();) {
    const SetFigures& f = rows[first].sets[s];
    size_t last = first;
    while (last + 1 < rows.size() && !std::isnan(rows[last + 1].sets[s].p) == !std::isnan(f.p) &&
           rows[last + 1].sets[s].change == f.change) {
      ++last;
    }
    if (!std::isnan(f.p)) {
      const int a = rows[first].n, b = rows[last].n;
      groups += (groups.empty() ? "" : ", ") + std::string("N = ") + std::to_string(a) +
                (a == b ? "" : "-" + std::to_string(b)) + " " + ChangeName(f.change);
    }
    first = last + 1;
  }
  std::string words = std::string(ChangeName(c.curve[s - 1])) + (groups.empty() ? "" : ": ") +
                      groups;
  if (c.curve_runs_needed[s - 1] > 0) {
    words += "; about " + std::to_string(c.curve_runs_needed[s - 1]) +
             " runs per set would decide it";
  }
  return words;
}

Json KeptFigure(double value) {
  if (std::isnan(value)) return nullptr;
  return SavedFigure(value);
}

}  // namespace

std::vector<std::string> ComparisonAnswer(const std::vector<Set>& sets, const Comparison& c) {
  std::string where;
  for (size_t s = 1; s < sets.size() && s - 1 < c.curve.size(); ++s) {
    where += (where.empty() ? "" : "; ") + std::string("set ") + std::to_string(s + 1) + " (" +
             sets[s].label + ") against set 1 (" + sets[0].label + "): " + CurveWords(c, s);
    const double g = s - 1 < c.geomean_ratio.size() ? c.geomean_ratio[s - 1] : NAN;
    if (!std::isnan(g)) {
      where += "; median bandwidth " + Fixed("%.3f", g) + " x (geometric mean over N)";
    }
  }
  std::string sure;
  for (size_t s = 0; s < sets.size(); ++s) {
    sure += (s == 0 ? "" : s + 1 == sets.size() ? " and " : ", ") + std::to_string(sets[s].runs.size());
  }
  bool few = false;
  for (bool f : c.few_runs) few = few || f;
  sure += few ? " runs: fewer than " + std::to_string(kEnoughRuns) +
                    " a set, the test can hardly find a difference"
              : " runs; each N by the U test, Holm-adjusted, and the ratio's interval";
  if (c.busy_differs) sure += "; the sets were measured under different busy shares";
  return {"answer: " + where, "how sure: " + sure};
}

void WriteComparisonTable(std::ostream& out, const std::vector<Set>& sets, const Comparison& c,
                          Detail detail) {
  out << "memscale-report: comparison of " << sets.size() << " sets; set 1 is the baseline\n";
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::vector<Note> notes =
        RunsNotes(c.reports[s], sets[s].machine, sets[s].measured, sets[s].whose, detail);
    out << "set " << s + 1 << ": " << Printable(sets[s].label) << ", " << sets[s].runs.size()
        << (sets[s].runs.size() == 1 ? " run" : " runs") << "\n";
    for (const Note& note : notes) {
      // The answer, the machine and whether it was busy, so that a quiet set
      // and a busy one are seen for what they are, and what 2 MiB pages
      // change on each machine; the other notes belong to single reports.
      if (note.kind == NoteKind::kBusyFirst || note.kind == NoteKind::kHeadline ||
          note.kind == NoteKind::kLimiter || note.kind == NoteKind::kMachine || note.kind == NoteKind::kBusy ||
          note.kind == NoteKind::kPageSizes) {
        out << "  " << Printable(note.text) << "\n";
      }
    }
  }
  // The sets with few runs, said once: "set 1 has 3 runs, set 3 has 1 run".
  std::string few;
  for (size_t s = 0; s < sets.size(); ++s) {
    if (c.few_runs[s]) {
      few += (few.empty() ? "set " : ", set ") + std::to_string(s + 1) + " has " +
             std::to_string(sets[s].runs.size()) + (sets[s].runs.size() == 1 ? " run" : " runs");
    }
  }
  // Brief, the answer above says it.
  if (!few.empty() && detail == Detail::kFull) {
    out << "warning: " << few << ": with fewer than " << kEnoughRuns
        << " runs in a set the test can hardly find a difference\n";
  }
  out << "\nbandwidth in decimal GB/s (10^9 bytes/s); change: median bandwidth against set 1; "
         "p Holm: two-sided Mann-Whitney U test of the run times against set 1, adjusted by "
         "Holm's method over the N; *: p Holm < 0.05, the test each N's verdict uses\n\n";

  char cell[64];
  out << " N";
  for (size_t s = 0; s < sets.size(); ++s) {
    snprintf(cell, sizeof cell, " %9s %9s", (std::to_string(s + 1) + ":best").c_str(),
             (std::to_string(s + 1) + ":median").c_str());
    out << cell;
    if (s > 0) {
      snprintf(cell, sizeof cell, " %9s %7s", (std::to_string(s + 1) + ":change").c_str(), "p Holm");
      out << cell;
    }
  }
  out << "\n";
  for (const ComparisonRow& row : c.rows) {
    snprintf(cell, sizeof cell, "%2d", row.n);
    out << cell;
    for (size_t s = 0; s < row.sets.size(); ++s) {
      const SetFigures& f = row.sets[s];
      const std::string best = f.present ? Fixed("%.2f", f.gbps_best) : "-";
      const std::string median = f.present ? Fixed("%.2f", f.gbps_median) : "-";
      snprintf(cell, sizeof cell, " %9s %9s", best.empty() ? "<1ms" : best.c_str(),
               median.empty() ? "<1ms" : median.c_str());
      out << cell;
      if (s > 0) {
        const std::string change = Fixed("%+.1f%%", f.change_pct);
        // Below 0.001 three decimals would show 0.000: say how small instead.
        const std::string p =
            (f.p_holm < kSmallP ? std::string("<0.001") : Fixed("%.3f", f.p_holm)) +
            (f.significant ? "*" : " ");
        snprintf(cell, sizeof cell, " %9s %7s", change.empty() ? "-" : change.c_str(),
                 std::isnan(f.p) ? "- " : p.c_str());
        out << cell;
      }
    }
    out << "\n";
  }
  out << "\n";
  // Brief, the answer above holds the verdicts and their figures; the
  // figures behind them with --verbose.
  if (detail == Detail::kBrief) {
    if (c.busy_differs) out << BusySharesWords(c) << "\n";
    out << "--verbose: each N's bandwidth ratio, its interval and p, and each verdict in full\n";
    return;
  }
  for (size_t s = 1; s < sets.size(); ++s) {
    const double g = c.geomean_ratio[s - 1];
    out << "geometric mean over N of the median bandwidth ratio, set " << s + 1 << " / set 1: "
        << (std::isnan(g) ? "unknown" : Fixed("%.3f", g) + " (" + Fixed("%+.1f%%", (g - 1) * 100) +
                                            ")")
        << "\n";
  }
  // Each set against the baseline over the whole curve: the conclusion.
  for (size_t s = 1; s < sets.size(); ++s) {
    out << "\nset " << s + 1 << " against set 1 over the curve: " << CurveWords(c, s);
    out << "\nratio: set " << s + 1 << "'s bandwidth over set 1's, the median of every pair of runs "
        << "(Hodges-Lehmann), with its 95 % interval; p (Holm): the U test's p adjusted over the "
        << "N; equivalent: the interval within " << Fixed("%.0f", 100 * kEquivalence)
        << " % of 1\n";
    snprintf(cell, sizeof cell, "%2s %7s %17s %9s  %s\n", "N", "ratio", "95 % interval",
             "p (Holm)", "verdict");
    out << cell;
    for (const ComparisonRow& row : c.rows) {
      const SetFigures& f = row.sets[s];
      if (std::isnan(f.p)) continue;
      const std::string interval = f.ratio.known ? Fixed("%.3f", f.ratio.low) + "-" +
                                                       Fixed("%.3f", f.ratio.high)
                                                 : "too few runs";
      const std::string p = f.p_holm < kSmallP ? std::string("<0.001") : Fixed("%.3f", f.p_holm);
      const std::string ratio = Fixed("%.3f", f.ratio.ratio);
      const std::string needed =
          f.runs_needed > 0 ? " (about " + std::to_string(f.runs_needed) + " runs per set)" : "";
      snprintf(cell, sizeof cell, "%2d %7s %17s %9s  ", row.n, ratio.empty() ? "-" : ratio.c_str(),
               interval.c_str(), p.c_str());
      out << cell << ChangeName(f.change) << needed << "\n";
    }
  }
  if (c.busy_differs) out << BusySharesWords(c) << "\n";
}

Grid ComparisonGrid(const std::vector<Set>& sets, const Comparison& c) {
  Grid grid;
  grid.columns = {{"n", "N"},
                  {"set", "set"},
                  {"label", "label"},
                  {"runs", "runs"},
                  {"gbps_best", "GB/s best"},
                  {"gbps_median", "GB/s median"},
                  {"change_pct", "change %"},
                  {"p", "p"},
                  {"p_holm", "p (Holm)"},
                  {"significant", "significant"},
                  {"p_exact", "p exact"}};
  for (const ComparisonRow& row : c.rows) {
    for (size_t s = 0; s < row.sets.size(); ++s) {
      const SetFigures& f = row.sets[s];
      if (!f.present) continue;
      const bool told = !std::isnan(f.p);
      // A set's change is marked by the verdict at this N; the baseline's by none.
      const std::string mark = s == 0 ? "" : ChangeName(f.change);
      grid.rows.push_back({{std::to_string(row.n)},
                           {std::to_string(s + 1)},
                           {sets[s].label, true},
                           {std::to_string(f.runs)},
                           {Fixed("%.3f", f.gbps_best)},
                           {Fixed("%.3f", f.gbps_median)},
                           {Fixed("%.3f", f.change_pct), false, mark},
                           {Fixed("%.3g", f.p)},
                           {Fixed("%.3g", f.p_holm)},
                           {!told ? "" : f.significant ? "true" : "false"},
                           {!told ? "" : f.p_exact ? "true" : "false"}});
    }
  }
  for (size_t s = 1; s < sets.size(); ++s) {
    grid.rows.push_back({{"geomean"}, {std::to_string(s + 1)}, {""}, {""}, {""}, {""},
                         {Fixed("%.3f", (c.geomean_ratio[s - 1] - 1) * 100)}, {""}, {""},
                         {""}, {""}});
  }
  return grid;
}

void WriteComparisonCsv(std::ostream& out, const std::vector<Set>& sets, const Comparison& c) {
  WriteGridCsv(out, ComparisonGrid(sets, c));
}

void WriteComparisonJson(std::ostream& out, const std::vector<Set>& sets, const Comparison& c) {
  Json json = {{"format", "memscale-report-comparison"}, {"format_version", 1},
               {"unit", "bandwidth in decimal GB/s (10^9 bytes/s)"},
               {"significance", kSignificance}};
  Json& json_sets = json["sets"] = Json::array();
  for (size_t s = 0; s < sets.size(); ++s) {
    const Set& set = sets[s];
    Json times = Json::array();
    for (const Run& run : set.runs) times.push_back(run.ms);
    Json busy = Json::array();
    for (const Busy& b : c.reports[s].busy) busy.push_back(ValidUtf8(BusyWords(b)));
    json_sets.push_back({{"label", ValidUtf8(set.label)},
                         {"runs", set.runs.size()},
                         {"few_runs", static_cast<bool>(c.few_runs[s])},
                         {"machine", MachineToJson(set.machine, set.measured, ProvenanceWords(set.whose))},
                         {"machine_text", ValidUtf8(DescribeMachine(set.machine, set.measured, Detail::kFull))},
                         {"busy", busy},
                         {"busy_share", c.reports[s].busy_first.share < 0
                                            ? Json(nullptr)
                                            : Json(KeptFigure(c.reports[s].busy_first.share))},
                         {"times_ms", times}});
    if (!set.command.empty()) {
      Json words = Json::array();
      for (const std::string& word : set.command) words.push_back(ValidUtf8(word));
      json_sets.back()["command"] = words;
    }
    // The set whole, as its own saved results would keep it: the
    // comparison reads back, is shown and drawn again, and its sets can be
    // compared again.
    json_sets.back()["saved"] = SetResultsToJson(set.runs, c.reports[s], set.measured,
                         {{}, VerdictsWords(c.reports[s].verdicts),
                          LimiterWords(c.reports[s].latency.limiter), CurveMethodWords(),
                          SweepMethodWords(), LatencyMethodWords()});
  }
  Json& json_rows = json["rows"] = Json::array();
  for (const ComparisonRow& row : c.rows) {
    Json figures = Json::array();
    for (const SetFigures& f : row.sets) {
      if (!f.present) {
        figures.push_back(nullptr);
        continue;
      }
      figures.push_back({{"runs", f.runs},
                         {"gbps_best", KeptFigure(f.gbps_best)},
                         {"gbps_median", KeptFigure(f.gbps_median)},
                         {"change_pct", KeptFigure(f.change_pct)},
                         {"p", std::isnan(f.p) ? Json(nullptr) : Json(f.p)},
                         {"significant", std::isnan(f.p) ? Json(nullptr) : Json(f.significant)},
                         {"p_exact", std::isnan(f.p) ? Json(nullptr) : Json(f.p_exact)}});
      if (std::isnan(f.p)) continue;  // the baseline, or a trial only one set has
      Json& judged = figures.back();
      judged["p_holm"] = f.p_holm;
      judged["ratio"] = KeptFigure(f.ratio.ratio);
      judged["ratio_low"] = f.ratio.known ? KeptFigure(f.ratio.low) : Json(nullptr);
      judged["ratio_high"] = f.ratio.known ? KeptFigure(f.ratio.high) : Json(nullptr);
      judged["verdict"] = ChangeName(f.change);
      if (f.runs_needed > 0) judged["runs_needed"] = f.runs_needed;
    }
    json_rows.push_back({{"n", row.n}, {"sets", figures}});
  }
  Json& geomean = json["geomean_ratio"] = Json::array();
  geomean.push_back(nullptr);  // the baseline against itself
  for (double g : c.geomean_ratio) geomean.push_back(KeptFigure(g));
  json["busy_shares_differ"] = c.busy_differs;
  json["equivalence"] = kEquivalence;
  // The root has grown since json_sets was taken: found again.
  for (size_t s = 0; s < sets.size(); ++s) {
    Json& set = json["sets"][s];
    set["verdict"] = s == 0 ? Json(nullptr) : Json(ChangeName(c.curve[s - 1]));
    if (s > 0 && c.curve_runs_needed[s - 1] > 0) set["runs_needed"] = c.curve_runs_needed[s - 1];
  }
  out << json.dump(2) << "\n";
}

std::string CompareGnuplotScript(const std::vector<Set>& sets, const Comparison& c, bool png,
                                 std::vector<size_t>* left_out) {
  double highest = 0;
  left_out->clear();
  for (size_t k = 0; k < sets.size(); ++k) {
    bool any = false;
    for (const Row& r : c.reports[k].rows) {
      if (r.best_resolved && r.gbps_best > highest) highest = r.gbps_best;
      any |= r.best_resolved;
    }
    if (!any) left_out->push_back(k);
  }
  if (left_out->size() == sets.size()) return "";
  std::string s = GnuplotAxes(
      png, "memscale: aggregate memory bandwidth by number of workers, compared", highest);
  // What the chart draws, as its legend's title: the change column of the
  // table compares medians, the curves are the best runs.
  s += "set key title 'sets'\n";
  s += "set xlabel \"workers N (threads)\\ncurves: the best run of each set; bands: slowest to "
       "fastest run; the change column compares medians\"\n";

  // Per set: its band (slowest to fastest run), then its best curve with
  // the label as the column header. Both read from the inline data below.
  // A set without a point to draw would make gnuplot fail: it is left out.
  std::string plot = "plot ";
  std::string data;
  bool first = true;
  for (size_t k = 0; k < sets.size(); ++k) {
    bool drawn = false;
    std::string band, curve = "N \"" + DataLabel(sets[k].label) + "\"\n";
    for (const Row& r : c.reports[k].rows) {
      if (!r.best_resolved) continue;
      drawn = true;
      band += std::to_string(r.n) + " " +
              Fixed("%.3f", r.worst_resolved ? r.gbps_worst : r.gbps_best) + " " +
              Fixed("%.3f", r.gbps_best) + "\n";
      curve += std::to_string(r.n) + " " + Fixed("%.3f", r.gbps_best) + "\n";
    }
    if (!drawn) continue;
    // Past the palette, the colours come round again with another dash and
    // another point shape, so that no two sets look alike.
    const std::string colour = kColours[k % kColourCount];
    const size_t cycle = k / kColourCount;
    plot += std::string(first ? "" : ", \\\n     ") + "'-' using 1:2:3 with filledcurves "
            "fs transparent solid 0.2 noborder lc rgb '" + colour + "' notitle, \\\n     "
            "'-' using 1:2 with linespoints lw 2 pt " +
            std::to_string(kPointTypes[cycle % kPointTypeCount]) + " dt " +
            std::to_string(cycle % kDashTypes + 1) + " lc rgb '" + colour +
            "' title columnheader(2)";
    first = false;
    data += band + "e\n" + curve + "e\n";
  }
  return s + plot + "\n" + data;
}
