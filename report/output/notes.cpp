// The notes under the table, in words, each with its kind: the headline,
// the machine with whose it is, where workers share CPUs, which trials time
// the cache rather than main memory, the measured levels, the pass version,
// the context, the busy notes and a governor that may spread the times. The
// machine's own words are machine_words.cpp; fitting notes to a screen is
// fit.cpp.
#include <algorithm>
#include <cstdio>

#include "core/kernel_select.h"
#include "core/memscale.h"
#include "output/latency.h"
#include "output/output.h"
#include "output/page_sizes.h"
#include "text/text.h"

namespace {

std::string Range(int first, int last) {
  return first == last ? "N = " + std::to_string(first)
                       : "N = " + std::to_string(first) + "-" + std::to_string(last);
}

// "N = 1-3, N = 5": worker counts in ascending order, neighbours joined.
std::string Ranges(const std::vector<int>& ns) {
  std::string text;
  for (size_t first = 0; first < ns.size();) {
    size_t last = first;
    while (last + 1 < ns.size() && ns[last + 1] == ns[last] + 1) ++last;
    text += (text.empty() ? "" : ", ") + Range(ns[first], ns[last]);
    first = last + 1;
  }
  return text;
}

std::string CacheNote(const Machine& machine, const std::vector<Fit>& fits) {
  bool one_instance = false;
  const long long total = LastLevelCacheTotal(machine, &one_instance);
  if (total <= 0 || fits.empty()) {
    return "last-level cache unknown (neither the system nor the processor tells it), and the "
           "caches were not measured: the report cannot tell whether a trial timed the cache or "
           "main memory";
  }
  const Cache& last = *LastLevelCache(machine);
  std::string note = std::string(kReportedBasis) + ": last-level cache (L" +
                     std::to_string(last.level) + ", from " +
                     Shortened(machine.cache_source, kFieldLimit) + ") " + WholeSizeText(total);
  if (one_instance) {
    note += " (how many CPUs share it is not told: the size of one instance)";
  } else if (total != last.bytes) {
    note += " in all (" + std::to_string(total / last.bytes) + " x " + WholeSizeText(last.bytes) + ")";
  }
  // Consecutive trials with the same fit, from N = 1 up.
  const std::string factor = std::to_string(kMemoryFactor);
  const std::string kMeaning[] = {
      ": the arrays fit in it: these trials time the cache, not main memory",
      ": the cache still holds much of the arrays (less than " + factor + " x its size)",
      ": at least " + factor + " x the cache: these trials time main memory"};
  const int trials = static_cast<int>(fits.size());
  for (int first = 1; first <= trials;) {
    const Fit fit = fits[first - 1];
    int last_n = first;
    while (last_n < trials && fits[last_n] == fit) ++last_n;
    note += "; " + Range(first, last_n) + kMeaning[static_cast<int>(fit)];
    first = last_n + 1;
  }
  return note;
}

// "pass kernel: AVX2, the fastest of SSE2/AVX2/AVX-512 ...": which version
// of the pass the runs used, and why that one.
std::string PassKernelNote(const Measured& measured) {
  std::string note = "pass kernel: " + Shortened(measured.pass_kernel, kFieldLimit);
  if (measured.pass_rates.size() < 2) {
    return note + ", the only version for this processor";
  }
  std::string versions, rates;
  for (const PassRate& r : measured.pass_rates) {
    versions += (versions.empty() ? "" : "/") + Shortened(r.version, kFieldLimit);
    char rate[32];
    snprintf(rate, sizeof rate, " %.1f", r.gbps);
    rates += (rates.empty() ? "" : ", ") + Shortened(r.version, kFieldLimit) + rate;
  }
  return note + ", the fastest of " + versions + " measured on one 40 MiB array (" + rates +
         " GB/s; within " + NumberText("%.0f", 100 * PASS_TIE_SHARE) +
         " %, or the rounds' spread where wider, the widest is kept), as memscale chooses "
         "before its first trial";
}

// "measured hierarchy ...": the levels of each thread count's curve.
std::string LevelsNote(const Hierarchy& h, const std::vector<Levels>& levels) {
  // The smallest size measured, whatever the order the points were saved in.
  long long smallest = h.points.front().bytes;
  for (const CurvePoint& p : h.points) smallest = std::min(smallest, p.bytes);
  std::string note = "measured hierarchy (the pass memscale times, over private arrays from " +
                     SizeText(smallest) + " up";
  char seconds[32];
  snprintf(seconds, sizeof seconds, ", in %.1f s)", h.seconds);
  note += seconds;
  bool first = true;
  for (const Levels& l : levels) {
    note += std::string(first ? ": " : "; ") + std::to_string(l.threads) +
            (l.threads == 1 ? " thread: " : " threads: ");
    char level[96];
    if (l.largest_bytes <= 0) {
      note += "every point discarded (the system paged during each)";
      first = false;
      continue;
    }
    if (l.cache_gbps > 0) {
      snprintf(level, sizeof level, "cache level %.1f GB/s up to %s, ", l.cache_gbps,
               SizeText(l.knee_bytes).c_str());
      note += level;
    }
    if (l.confirmed) {
      snprintf(level, sizeof level, "memory level %.1f GB/s from %s", l.memory_gbps,
               SizeText(l.memory_from_bytes).c_str());
      note += level;
    } else {
      note += "memory level not confirmed (largest size tried: " + SizeText(l.largest_bytes) +
              ")";
    }
    first = false;
  }
  return note;
}

// "N = 1-2: cache ...; N = 3: unknown: ...": what each trial timed.
std::string VerdictsNote(const std::vector<Verdict>& verdicts, const std::vector<Row>& rows) {
  static const struct {
    Timed timed;
    const char* meaning;
  } kMeanings[] = {
      {Timed::kCache, "the cache (bandwidth at the cache level, arrays within the knee)"},
      {Timed::kMemory, "main memory (bandwidth at the memory level, arrays past the knee)"},
      {Timed::kBetween, "between the two (bandwidth between the levels)"}};
  std::string note = "what each trial timed, by the measured curve";
  for (size_t first = 0; first < verdicts.size();) {
    size_t last = first;
    const Timed timed = verdicts[first].timed;
    // Neighbouring trials of one verdict are said once; unknown ones when
    // they share the reason too.
    // Main memory by the sweep, where the curve's level disagreed, apart.
    const bool by_sweep = verdicts[first].why == VerdictWhy::kMemoryBySweep;
    while (last + 1 < verdicts.size() && verdicts[last + 1].timed == timed &&
           (verdicts[last + 1].why == VerdictWhy::kMemoryBySweep) == by_sweep &&
           (timed != Timed::kUnknown || SameReason(verdicts[last + 1], verdicts[first]))) {
      ++last;
    }
    note += std::string(first == 0 ? ": " : "; ") + Range(rows[first].n, rows[last].n) + " ";
    bool named = by_sweep;
    if (by_sweep) {
      note += "main memory (arrays past the knee; bandwidth above the curve's memory level, "
              "within the pinned sweep's at the same threads, which decides)";
    }
    for (const auto& meaning : kMeanings) {
      if (by_sweep) break;
      if (timed == meaning.timed) {
        note += meaning.meaning;
        named = true;
      }
    }
    if (!named) note += "unknown: " + VerdictWords(verdicts[first]);
    first = last + 1;
  }
  return note;
}

// Where the reported last-level cache and the measured knee disagree,
// says so in plain words, with where each confirmed memory level begins.
std::string DisagreementNote(const Machine& machine, const CurveReport& curve) {
  const CacheDisagreement& d = curve.reported;
  if (!d.disagrees) return "";
  std::string where;
  for (const Levels& l : curve.levels) {
    if (l.knee_bytes <= 0 || !l.confirmed) continue;
    where += (where.empty() ? "" : ", ") + SizeText(l.knee_bytes) + " and " +
             SizeText(l.memory_from_bytes) + " (" +
             std::to_string(l.threads) + (l.threads == 1 ? " thread)" : " threads)");
  }
  return "the system reports an L" + std::to_string(LastLevelCache(machine)->level) + " of " +
         WholeSizeText(d.reported_bytes) + (d.one_instance ? " (one instance)" : "") +
         "; measured, bandwidth falls to the memory level between " + where +
         ": the reported size is not what these runs could use; verdicts use the measurement";
}

std::string HypervisorNote(const Machine& machine, const Hierarchy& hierarchy) {
  if (machine.hypervisor.present != 1) return "";
  const std::string which = machine.hypervisor.vendor.empty()
                                ? "a hypervisor (it does not name itself)"
                                : "a hypervisor (" +
                                      Shortened(machine.hypervisor.vendor, kFieldLimit) + ")";
  return "the system runs under " + which +
         (hierarchy.measured()
              ? ": the cache sizes it reports may be the hypervisor's, not the host's; the "
                "verdicts rest on the measurement"
              : ": the cache sizes it reports may be the hypervisor's, not the host's, and the "
                "verdicts rest on them");
}

// What the trials against the pinned sweep mean for the answer: where they
// agree, and where not, why if measured and which the answer rests on.
std::string AgainstWords(const RunsReport& report) {
  std::vector<int> faster, slower, cached;
  for (const AgainstPinned& a : report.against_pinned) {
    if (a.against == Against::kWithin) continue;
    (a.cached ? cached : a.against == Against::kFaster ? faster : slower).push_back(a.n);
  }
  const std::string band = NumberText("%.0f %%", 100 * kAgainstBand);
  if (faster.empty() && slower.empty() && cached.empty()) {
    return ": within " + band + " at every N, they agree";
  }
  std::string words = ": beyond the " + band + " two points of one level differ by at ";
  std::string parts;
  if (!cached.empty()) parts += Ranges(cached) + ", where the trial timed a cache the sweep's larger arrays are past";
  if (!faster.empty()) {
    parts += (parts.empty() ? "" : "; ") + Ranges(faster) + " (unpinned faster)";
  }
  if (!slower.empty()) {
    parts += (parts.empty() ? "" : "; ") + Ranges(slower) + " (unpinned slower)";
  }
  words += parts;
  if (!faster.empty() || !slower.empty()) {
    words += std::string(": what was measured does not explain it (the system placed the unpinned "
                         "workers itself); the answer rests on ") +
             (report.answer.threads ? "the pinned sweep" : "memscale's trials");
  }
  return words;
}

// "bandwidth by threads, measured here with threads pinned: saturates at
// ...; memscale's trials against it: N = 1 0.98 x, ...": the sweep, and
// each unpinned trial against the pinned curve of the first placement at
// the same thread count.
std::string ScalingRunsNote(const Scaling& scaling, const RunsReport& report) {
  char figure[96];
  const size_t disturbed = report.scaling.disturbed.judged.runs.size();
  snprintf(figure, sizeof figure, " (%d %s%s)", scaling.rounds,
           scaling.rounds == 1 ? "round" : "rounds",
           disturbed > 0 ? (", " + std::to_string(disturbed) + " disturbed, left out").c_str() : "");
  std::string note = "bandwidth by threads, measured here with threads pinned" +
                     std::string(figure) + ": " + PinnedSaturation(report.scaling.saturations);
  std::string against;
  for (const AgainstPinned& a : report.against_pinned) {
    snprintf(figure, sizeof figure, " %.2f x", a.ratio);
    against += (against.empty() ? "" : ", ") + Range(a.n, a.n) + figure;
  }
  if (!against.empty()) {
    note += "; memscale's unpinned trials against it at the same threads (" +
            scaling.placements.front() + "): " + against + AgainstWords(report);
  }
  return note;
}

}  // namespace

std::vector<Note> HierarchyNotes(const Machine& machine, const Hierarchy& hierarchy,
                                 const CurveReport& curve) {
  std::vector<Note> notes;
  if (!hierarchy.measured()) return notes;
  std::string levels = LevelsNote(hierarchy, curve.levels);
  const std::string failed = LevelsCheckWords(curve.check);
  if (!failed.empty()) {
    levels += "; these levels are not what memory allows: " + failed +
              ": the curve was disturbed, and no verdict rests on it";
  }
  notes.push_back({NoteKind::kLevels, levels});
  const std::string disagreement = DisagreementNote(machine, curve);
  if (!disagreement.empty()) notes.push_back({NoteKind::kDisagreement, disagreement});
  const std::string hypervisor = HypervisorNote(machine, hierarchy);
  if (!hypervisor.empty()) notes.push_back({NoteKind::kHypervisor, hypervisor});
  if (!curve.busy.empty()) notes.push_back({NoteKind::kMeasuringBusy, BusyListWords(curve.busy)});
  return notes;
}

// "beyond reach, left out of the headline: N = 8, 1082.13 GB/s ...": the
// trials whose figure no memory gives; "" when there is none.
std::string ReachNote(const std::vector<Row>& rows) {
  std::string trials;
  for (const Row& r : rows) {
    if (r.reach == Reach::kPlausible) continue;
    char figure[200];
    if (r.reach == Reach::kAboveMeasured) {
      snprintf(figure, sizeof figure,
               "N = %d, %.2f GB/s: more than %.0f x the fastest measured on this machine, "
               "%.2f GB/s in all",
               r.n, r.gbps_best, kBeyondMeasured, r.reach_limit_gbps / kBeyondMeasured);
    } else {
      snprintf(figure, sizeof figure,
               "N = %d, %.2f GB/s: a speedup of %.2f, where %d workers each doing one worker's "
               "work give at most %d",
               r.n, r.gbps_best, r.speedup, r.n, r.n);
    }
    trials += (trials.empty() ? "" : "; ") + std::string(figure);
  }
  if (trials.empty()) return "";
  return "beyond reach of any memory, left out of the headline: " + trials +
         " (a line cut or edited, or a clock that jumped)";
}


// "95 % interval of the median bandwidth ...: N = 1 20.13-20.50 GB/s (±0.9
// %); ...": how precise each median is, where the runs are several; and
// where runs were made for a precision that some N do not reach yet, the
// runs each would need.
std::string IntervalsNote(const RunsReport& report) {
  const std::vector<Row>& rows = report.rows;
  int most = 0;
  for (const Row& r : rows) most = std::max(most, r.runs);
  if (most < 2) return "";
  const int least = LeastForInterval(kIntervalLevel);
  std::string known;
  std::vector<int> too_few;
  char text[160];
  for (const Row& r : rows) {
    if (r.interval.known && r.median_resolved) {
      snprintf(text, sizeof text, "N = %d %.2f-%.2f GB/s (\u00b1%.1f %%)", r.n, r.interval.low,
               r.interval.high, 100 * HalfWidth(r.interval, r.gbps_median));
      known += (known.empty() ? "" : ", ") + std::string(text);
    } else if (r.runs < least) {
      too_few.push_back(r.n);
    }
  }
  std::string note = NumberText("%.0f", 100 * kIntervalLevel) +
                     " % interval of the median bandwidth, from the runs' order statistics";
  note += known.empty() ? "" : ": " + known;
  if (!too_few.empty()) {
    note += (known.empty() ? ": none for " : "; none for ") + Ranges(too_few) +
            ": it takes at least " +
            std::to_string(least) + " runs" +
            // Made until precise already, the runs short are said below.
            (report.precision > 0 ? "" : " (--repeat auto runs until the medians are precise)");
  }
  // Neighbouring N that need the same runs are said once.
  std::string short_of;
  for (size_t first = 0; first < rows.size();) {
    size_t last = first;
    while (last + 1 < rows.size() && rows[last + 1].n == rows[last].n + 1 &&
           rows[last + 1].runs_needed == rows[first].runs_needed) {
      ++last;
    }
    if (rows[first].runs_needed > rows[first].runs) {
      short_of += (short_of.empty() ? "" : ", ") + Range(rows[first].n, rows[last].n) +
                  " about " + std::to_string(rows[first].runs_needed) + " runs";
    }
    first = last + 1;
  }
  if (!short_of.empty()) {
    note += "; not yet within \u00b1" + NumberText("%g", 100 * report.precision) +
            " % when the budget ended, the medians would need: " + short_of;
  }
  return note;
}

std::vector<Note> RunsNotes(const RunsReport& report, const Machine& machine,
                            const Measured& measured, const Provenance& whose, Detail detail) {
  const bool full = detail == Detail::kFull;
  const std::vector<Row>& rows = report.rows;
  std::vector<Note> notes;
  const Hierarchy& h = measured.hierarchy;
  const std::string busy_first = BusyFirstWords(report.busy_first);
  if (!busy_first.empty()) notes.push_back({NoteKind::kBusyFirst, busy_first});
  const std::string headline = HeadlineWords(report.headline, report.scaling.saturations);
  if (!headline.empty()) notes.push_back({NoteKind::kHeadline, headline});
  // Latency measured with the runs: the limiter right after the headline,
  // the rest of its notes at the end.
  const std::vector<Note> latency = LatencyNotes(measured.latency, report.latency);
  for (const Note& note : latency) {
    if (note.kind == NoteKind::kLimiter) notes.push_back(note);
  }
  const std::string reach = ReachNote(rows);
  if (!reach.empty()) notes.push_back({NoteKind::kReach, reach});
  const std::string disturbed = DisturbedWords(report.disturbed);
  if (!disturbed.empty()) notes.push_back({NoteKind::kDisturbed, disturbed});
  const std::string intervals = IntervalsNote(report);
  if (!intervals.empty()) notes.push_back({NoteKind::kIntervals, intervals});
  notes.push_back({NoteKind::kMachine,
                   "machine: " + DescribeMachine(machine, measured, detail) + " (" + ProvenanceWords(whose) + ")"});
  const int cpus = WorkerCpus(machine);
  if (cpus > 0 && (full || report.shared_from > 0 || cpus < machine.cpus)) {
    std::string note = "the machine has " + LogicalCpus(machine.cpus);
    if (cpus < machine.cpus) note += ", of which the runs could use " + std::to_string(cpus);
    if (report.shared_from > 0) {
      note += ": workers share CPUs from N = " + std::to_string(report.shared_from) + " on";
    }
    notes.push_back({NoteKind::kCpus, note});
  } else if (cpus <= 0) {
    notes.push_back({NoteKind::kCpus,
                     "the number of CPUs is unknown: the report cannot tell where workers share "
                     "CPUs"});
  }
  if (h.measured()) {
    // The levels, then what each trial timed by them, then the rest.
    const std::vector<Note> hierarchy = HierarchyNotes(machine, h, report.curve);
    for (const Note& note : hierarchy) {
      if (note.kind == NoteKind::kLevels) notes.push_back(note);
    }
    if (!rows.empty()) {
      notes.push_back({NoteKind::kVerdicts, VerdictsNote(report.verdicts, rows)});
    }
    for (const Note& note : hierarchy) {
      if (note.kind != NoteKind::kLevels) notes.push_back(note);
    }
  } else {
    notes.push_back({NoteKind::kReportedCache, CacheNote(machine, report.reported_fit)});
    const std::string hypervisor = HypervisorNote(machine, h);
    if (!hypervisor.empty()) notes.push_back({NoteKind::kHypervisor, hypervisor});
  }
  if (measured.scaling.measured()) {
    notes.push_back({NoteKind::kScaling,
                     ScalingRunsNote(measured.scaling, report)});
    // What 2 MiB pages change, and cache domains hidden from placement,
    // are findings of their own: said in brief too.
    const std::string pages = PageSizesWords(report.scaling.page_sizes);
    if (!pages.empty()) notes.push_back({NoteKind::kPageSizes, pages});
    if (report.scaling.hidden_domains_cpus > 0) {
      notes.push_back({NoteKind::kCpus, HiddenDomainsWords(report.scaling)});
    }
    if (full) {
      for (const Note& note : ScalingNotes(machine, measured.scaling, report.scaling)) {
        if (note.kind == NoteKind::kPageSizes || note.kind == NoteKind::kCpus) continue;
        notes.push_back({NoteKind::kSweep, "bandwidth by threads: " + note.text});
      }
    }
  }
  const std::string peak = PeakNote(report.peak);
  // A peak unknown is context; a peak known is held against what was measured.
  if (!peak.empty()) {
    notes.push_back({report.peak.from == PeakFrom::kNone ? NoteKind::kContext : NoteKind::kPeak, peak});
  }
  for (const Note& note : latency) {
    if (note.kind != NoteKind::kLimiter) notes.push_back(note);
  }
  if (full && !measured.pass_kernel.empty()) {
    notes.push_back({NoteKind::kPassKernel, PassKernelNote(measured)});
  }
  const std::string context = ContextNote(machine);
  if (full && !context.empty()) notes.push_back({NoteKind::kContext, context});
  if (!report.busy.empty()) notes.push_back({NoteKind::kBusy, BusyListWords(report.busy)});
  if (report.governor_varies) {
    notes.push_back({NoteKind::kGovernor,
                     "the CPU frequency governor is '" + Shortened(machine.governor, kFieldLimit) +
                         "', not 'performance': clock changes may spread the times"});
  }
  return notes;
}
