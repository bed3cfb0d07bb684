// Latency for people and for scripts: the limiter and its evidence, the
// latency at rest by size, the lines one core keeps in flight and the
// latency under load, as notes, a table and CSV.
#include <cstdio>

#include "output/latency.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// Zero and negative sizes both mean the page size was not learnt, so the notes put words there
// instead of a figure. SizesGnuplotScript makes the same choice for its title.
std::string PageText(long long bytes) {
  return bytes <= 0 ? "pages not told" : WholeSizeText(bytes) + " pages";
}

}  // namespace

// Each note's kind matters as much as its place: RunsNotes lifts the kLimiter note up behind the
// headline and appends the rest near its end. Unmeasured latency gives no notes, and that return
// has to stay ahead of front() and back() below, which need at least one size.
std::vector<Note> LatencyNotes(const Latency& latency, const LatencyReport& report) {
  std::vector<Note> notes;
  if (!latency.measured()) return notes;
  notes.push_back({NoteKind::kLimiter, "limiter: " + LimiterWords(report.limiter)});
  if (!report.busy.empty()) notes.push_back({NoteKind::kMeasuringBusy, BusyListWords(report.busy)});
  // The two ends are taken by position, not searched for, so the sentence reads from smallest to
  // largest only while at_rest is kept in ascending order of size.
  const RestLatency& first = latency.at_rest.front();
  const RestLatency& last = latency.at_rest.back();
  std::string rest = "latency at rest: " + NsText(first.latency.ns) + " at " + SmallSizeText(first.bytes) +
                     " to " + NsText(last.latency.ns) + " at " + SmallSizeText(last.bytes);
  // Zero means no start of the memory level was found, and the sentence then leaves it out. The
  // chart of sizes tests the same field before it draws its line.
  if (report.memory_from_bytes > 0) {
    rest += " (the memory level from " + SmallSizeText(report.memory_from_bytes) + ")";
  }
  rest += "; sizes to " + LatencyBasisWords(latency.basis, latency.basis_bytes) + "; " +
          PageText(latency.page_bytes);
  if (latency.pages_why.any()) {
    rest += " (" + PagesWhyWords(latency.pages_why) +
            "): 4 KiB pages add TLB misses at the memory level";
  }
  notes.push_back({NoteKind::kLatency, rest});
  const Limiter& l = report.limiter;
  // Besides hiding an unknown count, this test guards chains.back(): a report with lines in flight
  // must come with at least one entry in chains. The last entry is quoted as the most chains
  // tried, so their order counts too.
  if (l.lines_in_flight > 0) {
    std::string mlp = "one core keeps " + NumberText("%.1f", l.lines_in_flight) +
                      " lines in flight (chains in one thread, " +
                      std::to_string(latency.chains.back().chains) + " at most, at " +
                      SmallSizeText(latency.memory_bytes) + ")";
    // GB/s times ns gives bytes, as 10^9 and 10^-9 cancel: 10 GB/s x 100 ns is 1000 bytes on the
    // way, and over 64 bytes a line that is 15.6 lines. The result is worked out before it gets
    // here; this only spells out the sum.
    if (l.little_lines > 0) {
      mlp += "; by Little's law from one thread's pass: " + GbpsText(latency.one_thread_gbps) +
             " x " + NsText(l.rest_ns) + " / 64 B = " + NumberText("%.1f", l.little_lines) +
             " lines (read and written; the prefetchers keep more in flight than demand loads)";
    }
    notes.push_back({NoteKind::kLatency, mlp});
  }
  // A reason for not loading wins over any levels. With neither a reason nor a level, nothing is
  // said about load.
  if (latency.not_loaded != NotLoaded::kLoaded) {
    notes.push_back({NoteKind::kLatency, "latency under load cannot be measured here: " +
                                             NotLoadedWords(latency.not_loaded)});
  } else if (!latency.loaded.empty()) {
    notes.push_back(
        {NoteKind::kLatency,
         "latency under load: the chase on CPU " + std::to_string(latency.chase_cpu) + ", " +
             LoadThreadCount(static_cast<int>(latency.load_cpus.size())) +
             " running memscale's pass on CPU list " + CpuListText(latency.load_cpus) +
             " (spread order; an SMT sibling of the chase left idle), paused between blocks at " +
             std::to_string(latency.loaded.size()) + " levels; bandwidth counted over each chase"});
  }
  if (!latency.pinned) {
    notes.push_back({NoteKind::kLatency,
                     "some of latency's threads could not be pinned to their CPUs: the system "
                     "placed them, and a load thread may have shared the chase's CPU"});
  }
  for (const LeftOut& left : latency.left_out) {
    notes.push_back({NoteKind::kLatency, "left out: " + LeftOutWords(left)});
  }
  return notes;
}

void WriteLatencyTable(std::ostream& out, const Latency& latency, const std::vector<Note>& notes,
                       Detail detail) {
  out << "memscale-report: latency of dependent loads, measured in "
      << NumberText("%.1f", latency.seconds) << " s\n"
      << "ns per load, the median of 3 repetitions (fastest-slowest)\n\n";
  // Rows are cut to this buffer by snprintf, newline included, so a wider format needs a larger
  // buffer. Each heading shares its column widths with the rows under it: change them together.
  char line[160];
  snprintf(line, sizeof line, "%-10s %12s %22s\n", "at rest", "size", "ns");
  out << line;
  for (const RestLatency& r : latency.at_rest) {
    // The heading's 22 columns cover the figure and its range: 95.2 (94.8-96.1) takes 10, a space
    // and 11. Longer figures run past the heading.
    snprintf(line, sizeof line, "%-10s %12s %10.1f (%.1f-%.1f)\n", "",
             SmallSizeText(r.bytes).c_str(),
             r.latency.ns, r.latency.ns_low, r.latency.ns_high);
    out << line;
  }
  if (!latency.chains.empty()) {
    snprintf(line, sizeof line, "\n%-10s %12s %12s %12s\n", "chains", "", "ns/round", "ns/load");
    out << line;
    for (const ChainsLatency& c : latency.chains) {
      // The time kept is for a round, one load in every chain, so it is divided by the chains: 100
      // ns over 8 chains is 12.5 ns a load. An entry of 0 chains must not occur.
      snprintf(line, sizeof line, "%-10d %12s %12.1f %12.1f\n", c.chains, "", c.ns,
               c.ns / c.chains);
      out << line;
    }
  }
  if (!latency.loaded.empty()) {
    snprintf(line, sizeof line, "\n%-10s %12s %10s %22s\n", "paused", "load threads", "GB/s",
             "ns");
    out << line;
    for (const LoadedLatency& l : latency.loaded) {
      // The throttle is a fraction of time paused: 0.25 prints as 25 %, and 1 or more as idle. The
      // temporary string behind c_str() lives until the snprintf call ends.
      snprintf(line, sizeof line, "%-10s %12d %10.2f %10.1f (%.1f-%.1f)\n",
               l.throttle >= 1 ? "idle" : NumberText("%.0f %%", 100 * l.throttle).c_str(),
               l.load_threads, l.gbps, l.latency.ns, l.latency.ns_low, l.latency.ns_high);
      out << line;
    }
  }
  if (!notes.empty()) out << "\n";
  WriteNoteLines(out, notes, detail);
}

// Three kinds of row share one set of columns, so every row must push nine cells in this order. A
// figure that does not apply is left empty rather than 0, so that a script cannot take it for a
// measurement.
Grid LatencyGrid(const Latency& latency) {
  Grid grid;
  grid.columns = {{"kind", "kind"},         {"bytes", "bytes"},
                  {"chains", "chains"},     {"throttle", "throttle"},
                  {"load_threads", "load threads"}, {"gbps", "GB/s"},
                  {"ns", "ns"},             {"ns_low", "ns low"},
                  {"ns_high", "ns high"}};
  for (const RestLatency& r : latency.at_rest) {
    grid.rows.push_back({{"at rest"}, {std::to_string(r.bytes)}, {""}, {""}, {"0"}, {""},
                         {NumberText("%.3f", r.latency.ns)},
                         {NumberText("%.3f", r.latency.ns_low)},
                         {NumberText("%.3f", r.latency.ns_high)}});
  }
  for (const ChainsLatency& c : latency.chains) {
    // Here ns is the time of a whole round, not divided by the chains as in the table's last
    // column. Chains carry no fastest and slowest, hence the two empty cells.
    grid.rows.push_back({{"chains"}, {std::to_string(latency.memory_bytes)},
                         {std::to_string(c.chains)}, {""}, {"0"}, {""},
                         {NumberText("%.3f", c.ns)}, {""}, {""}});
  }
  // The throttle stays a fraction here, 0.250 where the table says 25 %, and idle levels are kept
  // although the chart under load drops them.
  for (const LoadedLatency& l : latency.loaded) {
    grid.rows.push_back({{"loaded"}, {std::to_string(latency.memory_bytes)}, {""},
                         {NumberText("%.3f", l.throttle)}, {std::to_string(l.load_threads)},
                         {NumberText("%.3f", l.gbps)}, {NumberText("%.3f", l.latency.ns)},
                         {NumberText("%.3f", l.latency.ns_low)},
                         {NumberText("%.3f", l.latency.ns_high)}});
  }
  return grid;
}

void WriteLatencyCsv(std::ostream& out, const Latency& latency) {
  WriteGridCsv(out, LatencyGrid(latency));
}
