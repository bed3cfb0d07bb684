// The thread-count sweep for people and for scripts: a row per thread
// count and placement, and the notes on where bandwidth stops growing.
#include <algorithm>
#include <cstdio>
#include <map>

#include "output/latency.h"
#include "output/output.h"
#include "output/page_sizes.h"
#include "measure/scaling.h"
#include "text/text.h"

namespace {

// What the rounds made to decide s, the first placement's answer, came to;
// "" where none was needed. An answer still open names what would decide it.
std::string DecidingWords(const Scaling& scaling, const Saturation& s) {
  // Both the asked and the deciding rounds share the measured time: 6 asked and 4 more in 20 s
  // make 10 rounds of 2 s each. The test on made keeps a sweep without rounds from dividing by
  // zero.
  const int made = scaling.rounds_asked + scaling.rounds_to_decide;
  const double round_seconds = made > 0 ? scaling.seconds / made : 0;
  switch (scaling.ended) {
    case RoundsEnded::kAsked:
      return "";
    case RoundsEnded::kClear:
      // Counts just the extra rounds, while the two "still open" texts give the total made.
      return "; clear after " + std::to_string(scaling.rounds_to_decide) +
             (scaling.rounds_to_decide == 1 ? " round" : " rounds") + " more than the " +
             std::to_string(scaling.rounds_asked) + " asked, made to decide it";
    case RoundsEnded::kBudget:
      return "; still open after " + std::to_string(made) + " rounds: the budget of " +
             NumberText("%.0f", scaling.budget_seconds) + " s ended them; more rounds, " +
             NumberText("%.1f", round_seconds) + " s each, would decide it";
    case RoundsEnded::kMostRounds:
      break;
  }
  return "; still open after " + std::to_string(made) +
         " rounds, the most a sweep makes: the saturation point lies within " +
         std::to_string(s.low) + "-" + std::to_string(s.high) + " threads, or past them";
}

}  // namespace

std::string HiddenDomainsWords(const ScalingReport& report) {
  return "one last-level cache is reported for all " + std::to_string(report.hidden_domains_cpus) +
         " CPUs: the hypervisor hides the host's cache domains (an EPYC's CCDs), so a pinned "
         "point whose threads share one may read low";
}

// The order of the pushes is the order the reader sees: saturation points first, what was left out
// last. SweepNotes later finds the saturation notes by their kind to place the peak after them, so
// that kind must stay on these notes alone.
std::vector<Note> ScalingNotes(const Machine& machine, const Scaling& scaling,
                               const ScalingReport& report) {
  const std::vector<Saturation>& saturations = report.saturations;
  std::vector<Note> notes;
  const int usable = WorkerCpus(machine);
  // The loop must bind by reference: the test below compares addresses to tell the first
  // placement's entry, and a copy would never match, dropping the words on the deciding rounds.
  for (const Saturation& s : saturations) {
    std::string note;
    // With no plateau reached there is no saturation point or interval to quote, so the note gives
    // the highest bandwidth and the most threads tried instead.
    if (s.outcome == SaturationOutcome::kNotReached) {
      note = "bandwidth still grew at the most threads measured (" + NumberText("%.1f", s.gbps) +
             " GB/s at " + ThreadCount(s.most_threads) + ", " + s.placement +
             "): saturation not reached within " + std::to_string(usable) + " usable CPUs";
    } else if (s.outcome == SaturationOutcome::kReached) {
      note = SaturationWords(s) + " (the fewest threads within " +
             NumberText("%.0f %%", 100 * kSaturationShare) +
             " of the plateau of the curve over every round; the interval, where another run would put it, from " +
             std::to_string(s.rounds) + (s.rounds == 1 ? " round" : " rounds") + ")";
    } else {
      // The remaining outcomes get SaturationWords alone, without the explanation of plateau and
      // interval that belongs to a point that was found.
      note = SaturationWords(s);
    }
    // A negative share means there is none to tell; zero would still be printed. A share of 0.54
    // reads "54 %".
    if (s.one_thread_share >= 0) {
      note += "; one thread moves " + NumberText("%.0f", 100 * s.one_thread_share) + " % of it";
    }
    // The first placement's rounds past those asked, and what ended them.
    if (&s == &saturations.front()) note += DecidingWords(scaling, s);
    notes.push_back({NoteKind::kSaturation, note});
  }
  // Reads entries 0 and 1 unchecked, so placements_differ may be set only when the report holds at
  // least two saturations.
  if (report.placements_differ) {
    notes.push_back({NoteKind::kScaling, saturations[0].placement + " reaches the plateau at " +
                                             ThreadCount(saturations[0].threads) + ", " +
                                             saturations[1].placement + " at " +
                                             std::to_string(saturations[1].threads)});
  }
  if (report.hidden_domains_cpus > 0) notes.push_back({NoteKind::kCpus, HiddenDomainsWords(report)});
  // A single placement in the sweep is taken to mean that spread and compact coincide; a sweep
  // limited to one placement for another reason would get this note too.
  if (scaling.placements.size() == 1) {
    notes.push_back({NoteKind::kSweep,
                     "spread and compact take the same CPUs in the same order here: measured once"});
  }
  const int moved = report.moved_points;
  if (moved > 0) {
    notes.push_back({NoteKind::kSweep,
                     std::to_string(moved) + (moved == 1 ? " point" : " points") +
                         " had a thread that ran elsewhere than placed: the system moved it"});
  }
  // Where the pages lay: said where there is more than one node for them
  // to lie on, or some lay away from their thread.
  const long long elsewhere = report.pages_elsewhere;
  if (!scaling.pages.empty() && (machine.numa_nodes.size() > 1 || elsewhere > 0)) {
    std::string note = "pages on another NUMA node than their thread's CPU (a sample of each "
                       "array, as the system tells): ";
    for (size_t i = 0; i < scaling.pages.size(); ++i) {
      const PlacementPages& p = scaling.pages[i];
      // Gives each placement's count beside its sample, as in "spread 3 of 512, compact 0 of 512".
      // The counts are of sampled pages, not of whole arrays.
      note += (i == 0 ? "" : ", ") + p.placement + " " + std::to_string(p.pages.elsewhere) +
              " of " + std::to_string(p.pages.sampled);
    }
    if (elsewhere > 0) note += ": those threads read memory across the nodes' link";
    notes.push_back({NoteKind::kSweep, note});
  }
  // What 2 MiB pages change, where measured on the sweep's pool.
  const std::string pages = PageSizesWords(report.page_sizes);
  if (!pages.empty()) notes.push_back({NoteKind::kPageSizes, pages});
  if (!report.busy.empty()) notes.push_back({NoteKind::kMeasuringBusy, BusyListWords(report.busy)});
  const std::string disturbed = DisturbedRoundsWords(report.disturbed);
  if (!disturbed.empty()) notes.push_back({NoteKind::kDisturbed, disturbed});
  if (!scaling.pinned) {
    notes.push_back(
        {NoteKind::kSweep, "some threads could not be pinned to their CPUs: the system placed them"});
  }
  std::string basis = "each point: threads pinned in the placement's order, a private array each "
                      "of at least 40 MiB";
  // A total of zero means no floor for the arrays together, so just the floor per thread is
  // stated, followed by the basis.
  if (scaling.total_bytes > 0) {
    basis += " and at least " + SizeText(scaling.total_bytes) + " in all (" +
             SweepBasisWords(scaling.basis) + ")";
  } else {
    basis += " (" + SweepBasisWords(scaling.basis) + ")";
  }
  notes.push_back({NoteKind::kSweep, basis + "; the fastest of " +
                                         std::to_string(kScalingRepetitions) +
                                         " repetitions in a round"});
  notes.push_back({NoteKind::kSweep,
                   "each point's GB/s is the best of its rounds, a best case, with the median of "
                   "the rounds beside it; the saturation point is read off the curve of every "
                   "round, each round's own level taken out, not off the best"});
  // Collects everything not measured into one note: first the rounds that did not fit, then the
  // thread counts each placement lacks. It stays empty, and the note is not written, when the
  // sweep was complete.
  std::string left;
  if (scaling.rounds < scaling.rounds_asked) {
    left = std::to_string(scaling.rounds) + " of " + std::to_string(scaling.rounds_asked) +
           " rounds fitted the budget of " + NumberText("%.0f", scaling.budget_seconds) + " s";
  }
  for (const std::string& placement : scaling.placements) {
    std::string missing;
    const auto best = report.best.find(placement);
    for (int t : scaling.counts) {
      // The end test comes first so that a placement without any result is not dereferenced; it
      // then lists every count. With counts 1, 2, 4, 8 and results for 1 and 2, missing becomes
      // "4, 8".
      if (best == report.best.end() || best->second.count(t) == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(t);
    }
    if (!missing.empty()) {
      left += (left.empty() ? "" : "; ") + placement + ": not measured at " + missing +
              " threads";
    }
  }
  if (!left.empty()) notes.push_back({NoteKind::kSweep, "left out: " + left});
  return notes;
}

// Joins the notes of all parts in reading order: other load before the start, the latency limiter,
// the nodes, the saturation points with the peak after them, then the rest on latency. The latency
// notes are built once and walked twice with opposite tests, so each appears exactly once.
std::vector<Note> SweepNotes(const Machine& machine, const Measured& measured,
                             const SweepReport& sweep) {
  std::vector<Note> notes;
  const std::string busy = BusyFirstWords(sweep.busy_first);
  if (!busy.empty()) notes.push_back({NoteKind::kBusyFirst, busy});
  // Latency, where measured with the sweep: its limiter first, the rest of
  // its notes last.
  const std::vector<Note> on_latency = LatencyNotes(measured.latency, sweep.latency);
  for (const Note& note : on_latency) {
    if (note.kind == NoteKind::kLimiter) notes.push_back(note);
  }
  // A stated peak right after the saturation points it is held against.
  const std::string peak = PeakNote(sweep.peak);
  // Node by node before the saturation points: what the nodes differ in
  // qualifies where the whole machine stops.
  for (const Note& note : MatrixNotes(sweep.matrix)) notes.push_back(note);
  for (const Note& note : ScalingNotes(machine, measured.scaling, sweep.scaling)) {
    notes.push_back(note);
  }
  // Looks for the last saturation note, since there may be one per placement. With notes busy,
  // saturation, saturation, scaling, after ends at 3 and the peak goes in before scaling. Without
  // a saturation note after stays 0 and the peak comes first.
  if (!peak.empty()) {
    size_t after = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].kind == NoteKind::kSaturation) after = i + 1;
    }
    // A peak that is not known is filed as context, as the note then only says why no share can be
    // given.
    notes.insert(notes.begin() + after,
                 {sweep.peak.from == PeakFrom::kNone ? NoteKind::kContext : NoteKind::kPeak, peak});
  }
  for (const Note& note : on_latency) {
    if (note.kind != NoteKind::kLimiter) notes.push_back(note);
  }
  return notes;
}

namespace {

// What the devices tell beyond their peak: channels unevenly filled, and
// devices below their rated speed, each a likely cause of a low share.
std::string DevicesCauses(const DevicesPeak& d) {
  // Each cause brings its own leading "; ", so callers append the result directly, and an empty
  // result leaves their sentence whole.
  std::string words;
  if (d.uneven) words += "; the channels hold different numbers of devices, which slows them";
  if (d.below_rated > 0) {
    words += "; " + std::to_string(d.below_rated) +
             (d.below_rated == 1 ? " device runs" : " devices run") + " below its rated speed";
  }
  return words;
}

}  // namespace

// Has three results: nothing, when the peak is unknown and no plateau was measured; a note on why
// it is unknown; or the peak with each measured bandwidth's share of it. SweepNotes skips the
// empty one.
std::string PeakNote(const PeakCheck& check) {
  const DevicesPeak& d = check.devices;
  if (check.from == PeakFrom::kNone) {
    // Said where a plateau was measured, whose share it would give.
    bool plateau = false;
    for (const PeakShare& s : check.shares) plateau = plateau || s.of == PeakOf::kPlateau;
    if (!plateau) return "";
    // Tells a table that was read but names no channels from one that gave no devices, because the
    // reader must act differently: only the second text speaks of root access.
    if (d.read && d.devices > 0) {
      return "the memory's peak is not known: the locators of the " + std::to_string(d.devices) +
             " devices the firmware lists (SMBIOS) do not name their channels" + DevicesCauses(d) +
             "; --peak GBPS gives it";
    }
    return "the memory's peak is not known: the firmware's table of memory devices (SMBIOS) "
           "could not be read (on Linux only root reads /sys/firmware/dmi/tables/DMI); --peak "
           "GBPS gives it";
  }
  // An unknown peak has already returned, so whatever is not stated by the user comes from the
  // devices. The factors are shown for checking: 2 channels x 3200 MT/s x 8 B make 51.2 GB/s.
  std::string note =
      check.from == PeakFrom::kStated
          ? "stated peak " + NumberText("%.1f", check.peak_gbps) +
                " GB/s (--peak: the user's figure, not measured)"
          : "the memory's peak by its devices " + NumberText("%.1f", check.peak_gbps) + " GB/s (" +
                std::to_string(d.channels) + (d.channels == 1 ? " channel x " : " channels x ") +
                std::to_string(d.speed_mts) + " MT/s x 8 B, as the firmware's SMBIOS table lists " +
                "them, not measured)";
  // The contradiction first: a brief report may cut the rest.
  if (check.above) note += ", but bandwidth was measured above it: it is not this machine's limit";
  for (size_t i = 0; i < check.shares.size(); ++i) {
    const PeakShare& s = check.shares[i];
    // The colon opens the list of shares only once: after the contradiction, which has used one
    // already, even the first share is joined with a semicolon.
    note += i > 0 || check.above ? "; " : ": ";
    const std::string share = NumberText("%.0f %%", 100 * s.share);
    switch (s.of) {
      case PeakOf::kTrial:
        note += "memscale's highest trial " + NumberText("%.2f", s.gbps) + " GB/s at N = " +
                std::to_string(s.n) + ": " + share;
        // Goes on to the next share, past the common ending below: a trial is named by its N and
        // has no placement to print.
        continue;
      case PeakOf::kPlateau:
        note += "plateau ";
        break;
      case PeakOf::kStillRising:
        note += "highest, still rising, ";
        break;
      case PeakOf::kHighest:
        note += "highest, ";
        break;
    }
    note += NumberText("%.1f", s.gbps) + " GB/s " + s.placement + ": " + share;
  }
  // The usual range is held against a peak derived from the devices only; a figure stated by the
  // user gets neither it nor the causes.
  if (check.from == PeakFrom::kDevices) {
    note += "; well-tuned code sustains " + NumberText("%.0f", 100 * kTypicalShareLow) + "-" +
            NumberText("%.0f %%", 100 * kTypicalShareHigh) + " of it" + DevicesCauses(d);
  }
  return note;
}

// A peak of zero or less means none is known and drops its column. The notes come ready made, so
// the caller decides their order, and detail is passed on to WriteNoteLines.
void WriteScalingTable(std::ostream& out, const Scaling& scaling, const ScalingReport& report,
                       const std::vector<Note>& notes, Detail detail, double peak,
                       const MatrixReport& matrix) {
  const size_t disturbed = report.disturbed.judged.runs.size();
  out << "memscale-report: aggregate bandwidth by threads at the memory level, measured in "
      << NumberText("%.1f", scaling.seconds) << " s (" << scaling.rounds
      << (scaling.rounds == 1 ? " round" : " rounds")
      << (disturbed > 0 ? ", " + std::to_string(disturbed) + " disturbed, left out" : "") << ")\n"
      << "decimal GB/s, read and written, over all threads; CPUs: where the threads were "
         "placed\n"
      << "GB/s: the best of the rounds, a best case; median: the median of the rounds\n\n";
  char line[256];
  // With a stated peak, each row's share of it.
  // Where the machine tells several last-level caches' domains, how many
  // each point's threads covered.
  const bool domains = report.llc_domains > 1 &&
                       report.best_domains.size() == report.best_points.size();
  // The optional headings are as wide as the cells printed below, 10 characters for the peak's
  // share and 5 for the domains; change a width in both places.
  snprintf(line, sizeof line, "%7s %-9s %9s %9s %12s%s%s  %s\n", "threads", "placement", "GB/s",
           "median", "GB/s/thread", peak > 0 ? " % of peak" : "", domains ? "  L3s" : "",
           "CPUs");
  out << line;
  // A copy, because the lookup by operator[] below may insert and so cannot be used on the const
  // report.
  ByPlacement medians = report.median;
  for (size_t k = 0; k < report.best_points.size(); ++k) {
    // best_points holds indexes into scaling.points, while best_domains runs parallel to
    // best_points and is therefore read with k, not i.
    const size_t i = report.best_points[k];
    const ScalingPoint* p = &scaling.points[i];
    snprintf(line, sizeof line, "%7d %-9s %9.2f %9.2f %12.2f", p->threads, p->placement.c_str(),
             p->gbps, medians[p->placement][p->threads], p->gbps / p->threads);
    out << line;
    if (peak > 0) {
      // 150 GB/s against a peak of 200 prints as 75.
      snprintf(line, sizeof line, " %9.0f", 100 * p->gbps / peak);
      out << line;
    }
    if (domains) {
      snprintf(line, sizeof line, " %4d", report.best_domains[k]);
      out << line;
    }
    out << "  " << Shortened(CpuListText([&] {
                               // Sorts a copy, so the point keeps its CPUs in the order in which
                               // it holds them.
                               std::vector<int> cpus = p->cpus;
                               std::sort(cpus.begin(), cpus.end());
                               return cpus;
                             }()),
                             kScreenColumns - 42 - (domains ? 5 : 0))
        << (p->moved ? " (moved)" : "") << "\n";
  }
  WriteMatrixTable(out, matrix);
  if (!notes.empty()) out << "\n";
  WriteNoteLines(out, notes, detail);
}

// One row per measured point, so a thread count appears once for every round it was measured in;
// ScalingSummaryGrid keeps the best points only. Cells match columns by position, so a new column
// needs its cell at the same place.
Grid ScalingGrid(const Scaling& scaling) {
  Grid grid;
  grid.columns = {{"threads", "threads"},       {"placement", "placement"},
                  {"round", "round"},           {"gbps", "GB/s"},
                  {"gbps_per_thread", "GB/s/thread"}, {"moved", "moved"},
                  {"cpus", "CPUs"}};
  for (const ScalingPoint& p : scaling.points) {
    std::vector<int> cpus = p.cpus;
    std::sort(cpus.begin(), cpus.end());
    grid.rows.push_back({{std::to_string(p.threads)},
                         {p.placement},
                         {std::to_string(p.round)},
                         {NumberText("%.3f", p.gbps)},
                         {NumberText("%.3f", p.gbps / p.threads)},
                         {p.moved ? "true" : "false", false, p.moved ? "moved" : ""},
                         {CpuListText(cpus), true}});
  }
  return grid;
}

Grid ScalingSummaryGrid(const Scaling& scaling, const ScalingReport& report) {
  Grid grid;
  grid.columns = {{"threads", "threads"},
                  {"placement", "placement"},
                  {"gbps_best", "GB/s best"},
                  {"gbps_median", "GB/s median"},
                  {"gbps_per_thread", "GB/s/thread"},
                  {"saturation", "saturation"},
                  {"cpus", "CPUs"}};
  // Where the machine tells several last-level caches' domains, how many
  // each point's threads covered, before the CPUs.
  const bool domains = report.llc_domains > 1 &&
                       report.best_domains.size() == report.best_points.size();
  // Inserted before the last column so the CPUs stay at the end; the row's cell is inserted the
  // same way below, under the same condition, or headings and values would shift.
  if (domains) grid.columns.insert(grid.columns.end() - 1, {"llc_domains", "L3 domains"});
  for (size_t k = 0; k < report.best_points.size(); ++k) {
    const size_t i = report.best_points[k];
    const ScalingPoint& p = scaling.points[i];
    std::string mark;
    for (const Saturation& s : report.saturations) {
      // These outcomes have no saturation point, so their threads, low and high must not mark a
      // row.
      if (s.placement != p.placement || s.outcome == SaturationOutcome::kNotReached ||
          s.outcome == SaturationOutcome::kOneCount) {
        continue;
      }
      // The point itself wins over its interval. With a point at 8 and an interval of 6 to 12, the
      // row for 8 is the saturation point, 6 and 12 lie within the interval, and 4 stays unmarked.
      if (p.threads == s.threads) {
        mark = "saturation point";
      } else if (p.threads >= s.low && p.threads <= s.high) {
        mark = "within its interval";
      }
    }
    const auto median = report.median.find(p.placement);
    // The empty iterator only stands in when the placement has no medians; known tests that first,
    // so it is neither compared nor dereferenced.
    const auto at = median == report.median.end() ? std::map<int, double>::const_iterator()
                                                  : median->second.find(p.threads);
    const bool known = median != report.median.end() && at != median->second.end();
    std::vector<int> cpus = p.cpus;
    std::sort(cpus.begin(), cpus.end());
    std::vector<Cell> row = {{std::to_string(p.threads)},
                             {p.placement},
                             {NumberText("%.3f", p.gbps)},
                             {known ? NumberText("%.3f", at->second) : ""},
                             {NumberText("%.3f", p.gbps / p.threads)},
                             {mark, false, mark.empty() ? "" : "saturation"},
                             {CpuListText(cpus), true}};
    if (domains) row.insert(row.end() - 1, Cell{std::to_string(report.best_domains[k])});
    grid.rows.push_back(row);
  }
  return grid;
}

// Writes the grid of every round, not the summary, so a script can work out its own best and
// median.
void WriteScalingCsv(std::ostream& out, const Scaling& scaling) {
  WriteGridCsv(out, ScalingGrid(scaling));
}
