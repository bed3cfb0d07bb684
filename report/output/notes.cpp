// The notes under the table, in words: the headline, the machine with
// whose it is, where workers share CPUs, which trials time the cache rather
// than main memory, the measured levels, the pass version, the context,
// the busy notes and a governor that may spread the times.
#include <algorithm>
#include <cstdio>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"

namespace {

constexpr long long kMiB = 1024 * 1024;
constexpr double kGiB = 1024.0 * 1024 * 1024;
// Characters of a machine's text field that a note shows: a real CPU model
// or system name is far shorter, a saved file may hold anything.
constexpr size_t kFieldLimit = 80;

std::string MiB(long long bytes) {
  char text[32];
  if (bytes % kMiB == 0) {
    snprintf(text, sizeof text, "%lld MiB", bytes / kMiB);
  } else {
    snprintf(text, sizeof text, "%lld KiB", bytes / 1024);
  }
  return text;
}

std::string Range(int first, int last) {
  return first == last ? "N = " + std::to_string(first)
                       : "N = " + std::to_string(first) + "-" + std::to_string(last);
}

std::string CacheNote(const Machine& machine) {
  bool one_instance = false;
  const long long total = LastLevelCacheTotal(machine, &one_instance);
  if (total <= 0) {
    return "last-level cache unknown (neither the system nor the processor tells it), and the "
           "caches were not measured: the report cannot tell whether a trial timed the cache or "
           "main memory";
  }
  const Cache& last = *LastLevelCache(machine);
  std::string note = std::string(kReportedBasis) + ": last-level cache (L" +
                     std::to_string(last.level) + ", from " +
                     Shortened(machine.cache_source, kFieldLimit) + ") " + MiB(total);
  if (one_instance) {
    note += " (how many CPUs share it is not told: the size of one instance)";
  } else if (total != last.bytes) {
    note += " in all (" + std::to_string(total / last.bytes) + " x " + MiB(last.bytes) + ")";
  }
  // Consecutive trials with the same fit, from N = 1 up.
  static const char* const kMeaning[] = {
      ": the arrays fit in it: these trials time the cache, not main memory",
      ": the cache still holds much of the arrays (less than 4 x its size)",
      ": at least 4 x the cache: these trials time main memory"};
  for (int first = 1; first <= MAX_THREADS;) {
    const Fit fit = FitOf(first, total);
    int last_n = first;
    while (last_n < MAX_THREADS && FitOf(last_n + 1, total) == fit) ++last_n;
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
         " GB/s; within 3 % the widest is kept), as memscale chooses before its first trial";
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
    while (last + 1 < verdicts.size() && verdicts[last + 1].timed == timed &&
           (timed != Timed::kUnknown || verdicts[last + 1].reason == verdicts[first].reason)) {
      ++last;
    }
    note += std::string(first == 0 ? ": " : "; ") + Range(rows[first].n, rows[last].n) + " ";
    bool named = false;
    for (const auto& meaning : kMeanings) {
      if (timed == meaning.timed) {
        note += meaning.meaning;
        named = true;
      }
    }
    if (!named) note += "unknown: " + verdicts[first].reason;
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
         MiB(d.reported_bytes) + (d.one_instance ? " (one instance)" : "") +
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

// "context: host ..., ...": what else is known that may explain a
// difference between sets of runs.
std::string ContextNote(const Machine& m) {
  std::vector<std::string> parts;
  if (!m.host.empty()) parts.push_back("host " + Shortened(m.host, kFieldLimit));
  if (!m.system_product.empty()) {
    parts.push_back("system " + Shortened(m.system_product, kFieldLimit));
  }
  if (!m.cpu_vendor.empty() || m.cpu_family >= 0 || m.cpu_model_number >= 0 ||
      m.cpu_stepping >= 0) {
    // Each field as told; what is not told is said to be unknown.
    const auto field = [](const char* name, int value) {
      return std::string(" ") + name + (value >= 0 ? " " + std::to_string(value) : " unknown");
    };
    std::string cpu = m.cpu_vendor.empty() ? "CPU vendor unknown"
                                           : Shortened(m.cpu_vendor, kFieldLimit);
    cpu += field("family", m.cpu_family) + field("model", m.cpu_model_number) +
           field("stepping", m.cpu_stepping);
    parts.push_back(cpu);
  }
  if (m.sockets > 0) {
    const auto count = [](int n, const char* one, const char* many) {
      return std::to_string(n) + (n == 1 ? one : many);
    };
    std::string topology = count(m.sockets, " socket", " sockets");
    std::vector<std::string> unknown;
    if (m.cores_per_socket > 0) {
      topology += " x " + count(m.cores_per_socket, " core", " cores");
    } else {
      unknown.push_back("cores per socket");
    }
    if (m.threads_per_core > 0) {
      topology += " x " + count(m.threads_per_core, " thread", " threads");
    } else {
      unknown.push_back("threads per core");
    }
    if (!unknown.empty()) {
      topology += " (" + unknown.front() + (unknown.size() > 1 ? " and " + unknown.back() : "") +
                  " unknown)";
    }
    parts.push_back(topology);
  }
  if (!m.numa_nodes.empty()) {
    std::string nodes = std::to_string(m.numa_nodes.size()) +
                        (m.numa_nodes.size() == 1 ? " NUMA node (" : " NUMA nodes (");
    for (size_t i = 0; i < m.numa_nodes.size(); ++i) {
      char memory[32];
      snprintf(memory, sizeof memory, "%.1f GiB", m.numa_nodes[i].memory_bytes / kGiB);
      nodes += (i == 0 ? "" : ", ") + std::to_string(m.numa_nodes[i].node) + ": CPUs " +
               (m.numa_nodes[i].cpus.empty() ? "unknown"
                                             : Shortened(m.numa_nodes[i].cpus, kFieldLimit)) +
               ", " + (m.numa_nodes[i].memory_bytes > 0 ? memory : "memory unknown");
    }
    parts.push_back(nodes + ")");
  }
  if (m.memory_devices_read) {
    const std::string devices = DescribeMemoryDevices(m.memory_devices);
    parts.push_back("memory devices (SMBIOS): " +
                    (devices.empty() ? std::string("none listed")
                                     : Shortened(devices, kFieldLimit)));
  }
  if (!m.usable_cpu_list.empty()) {
    parts.push_back("the runs could use CPUs " + Shortened(m.usable_cpu_list, kFieldLimit));
  }
  if (m.page_bytes > 0) parts.push_back("pages of " + MiB(m.page_bytes));
  if (!m.thp_defrag.empty()) {
    parts.push_back("huge-page defrag " + Shortened(m.thp_defrag, kFieldLimit));
  }
  if (m.load_average >= 0) {
    char load[48];
    snprintf(load, sizeof load, "load average %.2f at the start", m.load_average);
    parts.push_back(load);
  }
  if (m.steal_share >= 0) {
    char steal[48];
    snprintf(steal, sizeof steal, "%.1f %% of the CPU time stolen", 100 * m.steal_share);
    parts.push_back(steal);
  }
  if (m.other_share >= 0) {
    char other[64];
    snprintf(other, sizeof other, "%.1f %% of the CPU time taken by other processes",
             100 * m.other_share);
    parts.push_back(other);
  }
  if (!m.version.empty()) parts.push_back("memscale " + Shortened(m.version, kFieldLimit));
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "context: " : ", ") + part;
  return note;
}

// "bandwidth by threads, measured here with threads pinned: saturates at
// ...; memscale's trials against it: N = 1 0.98 x, ...": the sweep, and
// each unpinned trial against the pinned curve of the first placement at
// the same thread count.
std::string ScalingRunsNote(const Scaling& scaling, const RunsReport& report) {
  char figure[64];
  snprintf(figure, sizeof figure, " (%d %s)", scaling.rounds,
           scaling.rounds == 1 ? "round" : "rounds");
  std::string note = "bandwidth by threads, measured here with threads pinned" +
                     std::string(figure) + ": " + PinnedSaturation(report.scaling.saturations);
  std::string against;
  for (const AgainstPinned& a : report.against_pinned) {
    snprintf(figure, sizeof figure, " %.2f x", a.ratio);
    against += (against.empty() ? "" : ", ") + Range(a.n, a.n) + figure;
  }
  if (!against.empty()) {
    note += "; memscale's unpinned trials against it at the same threads (" +
            scaling.placements.front() + "): " + against;
  }
  return note;
}

}  // namespace

namespace {

// The screen's width, as SetNoteColumns was told; 0 when unknown.
size_t note_columns = 0;

// Whether text[at] begins a character, not continues one.
bool StartsCharacter(const std::string& text, size_t at) {
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// line wrapped into lines of at most columns characters, each after the
// first indented by indent spaces; broken at a space where there is one.
std::string Wrapped(const std::string& line, size_t columns, size_t indent) {
  std::string out;
  size_t from = 0, room = columns;
  while (true) {
    // Where room characters from from end, in bytes.
    size_t end = from, shown = 0;
    while (end < line.size() && shown < room) {
      ++end;
      while (end < line.size() && !StartsCharacter(line, end)) ++end;
      ++shown;
    }
    if (end == line.size()) return out + line.substr(from);
    size_t cut = line.rfind(' ', end);
    if (cut == std::string::npos || cut <= from) cut = end;  // one long word: cut inside it
    out += line.substr(from, cut - from) + "\n" + std::string(indent, ' ');
    from = cut;
    while (from < line.size() && line[from] == ' ') ++from;
    room = columns - indent;
  }
}

}  // namespace

void SetNoteColumns(size_t columns) { note_columns = columns; }

std::string NoteLine(const std::string& note, Detail detail) {
  const std::string prefix = "note: ";
  std::string text = Printable(note);
  // Bytes, not characters: a note with other than ASCII is cut a little early.
  const size_t room = kScreenColumns * kBriefNoteLines - prefix.size();
  if (detail == Detail::kBrief && text.size() > room) {
    const std::string rest = "; ... (--verbose says the rest)";
    size_t cut = text.rfind("; ", room - rest.size());
    if (cut == std::string::npos || cut == 0) cut = text.rfind(' ', room - rest.size());
    if (cut == std::string::npos || cut == 0) {
      // One long word: cut before a character, not inside one.
      cut = room - rest.size();
      while (cut > 0 && !StartsCharacter(text, cut)) --cut;
    }
    text = text.substr(0, cut) + rest;
  }
  if (note_columns < kLeastColumns) return prefix + text;
  return Wrapped(prefix + text, note_columns, prefix.size());
}

std::string DescribeMachine(const Machine& m, const Measured& measured, Detail detail) {
  const bool full = detail == Detail::kFull;
  std::string text =
      m.cpu_model.empty() ? "CPU model unknown" : Shortened(m.cpu_model, kFieldLimit);
  text += m.cpus > 0 ? ", " + LogicalCpus(m.cpus) : ", CPUs unknown";
  if (m.usable_cpus > 0 && m.usable_cpus < m.cpus) {
    text += " (the runs could use " + std::to_string(m.usable_cpus) + ")";
  }
  const Cache* last_level = LastLevelCache(m);
  if (!m.caches.empty() && (full || last_level != nullptr)) {
    text += std::string(full ? ", caches" : ", last-level cache") + " from " +
            Shortened(m.cache_source, kFieldLimit) + ":";
    for (const Cache& c : m.caches) {
      if (!full && &c != last_level) continue;
      text += " L" + std::to_string(c.level) +
              (c.type == "Data" ? "d" : c.type == "Instruction" ? "i" : "") + " " + MiB(c.bytes);
      if (c.shared_cpus > 0) text += "/" + std::to_string(c.shared_cpus) + " CPUs";
    }
  } else {
    text += full ? ", caches unknown" : ", last-level cache unknown";
  }
  if (full) {
    text += m.governor.empty() ? ", governor unknown"
                               : ", governor " + Shortened(m.governor, kFieldLimit);
    if (!m.thp.empty()) text += ", transparent huge pages " + Shortened(m.thp, kFieldLimit);
  }
  if (!m.os.empty()) text += ", " + Shortened(m.os, kFieldLimit);
  if (m.hypervisor.present == 1) {
    text += m.hypervisor.vendor.empty()
                ? ", under a hypervisor"
                : ", under hypervisor " + Shortened(m.hypervisor.vendor, kFieldLimit);
  }
  if (m.memory_bytes > 0) {
    char memory[32];
    snprintf(memory, sizeof memory, ", %.1f GiB memory", m.memory_bytes / kGiB);
    text += memory;
  }
  if (full && !measured.pass_kernel.empty()) {
    text += ", pass kernel " + Shortened(measured.pass_kernel, kFieldLimit);
  }
  if (!m.date.empty()) text += ", " + Shortened(m.date, kFieldLimit);
  return text;
}

std::vector<Note> HierarchyNotes(const Machine& machine, const Hierarchy& hierarchy,
                                 const CurveReport& curve) {
  std::vector<Note> notes;
  if (!hierarchy.measured()) return notes;
  notes.push_back({NoteKind::kLevels, LevelsNote(hierarchy, curve.levels)});
  const std::string disagreement = DisagreementNote(machine, curve);
  if (!disagreement.empty()) notes.push_back({NoteKind::kDisagreement, disagreement});
  const std::string hypervisor = HypervisorNote(machine, hierarchy);
  if (!hypervisor.empty()) notes.push_back({NoteKind::kHypervisor, hypervisor});
  for (const std::string& busy : curve.busy) notes.push_back({NoteKind::kMeasuringBusy, busy});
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

std::vector<Note> RunsNotes(const RunsReport& report, const Machine& machine,
                            const Measured& measured, const std::string& whose, Detail detail) {
  const bool full = detail == Detail::kFull;
  const std::vector<Row>& rows = report.rows;
  std::vector<Note> notes;
  const Hierarchy& h = measured.hierarchy;
  const std::string headline = HeadlineWords(report.headline, report.scaling.saturations);
  if (!headline.empty()) notes.push_back({NoteKind::kHeadline, headline});
  const std::string reach = ReachNote(rows);
  if (!reach.empty()) notes.push_back({NoteKind::kReach, reach});
  notes.push_back({NoteKind::kMachine,
                   "machine: " + DescribeMachine(machine, measured, detail) + " (" + whose + ")"});
  const int cpus = WorkerCpus(machine);
  if (cpus > 0 && (full || cpus < MAX_THREADS || cpus < machine.cpus)) {
    std::string note = "the machine has " + LogicalCpus(machine.cpus);
    if (cpus < machine.cpus) note += ", of which the runs could use " + std::to_string(cpus);
    if (cpus < MAX_THREADS) {
      note += ": workers share CPUs from N = " + std::to_string(cpus + 1) + " on";
    }
    notes.push_back({NoteKind::kCpus, note});
  } else if (cpus <= 0) {
    notes.push_back({NoteKind::kCpus,
                     "the number of CPUs is unknown: the report cannot tell where workers share "
                     "CPUs"});
  }
  if (h.measured()) {
    const std::vector<Note> hierarchy = HierarchyNotes(machine, h, report.curve);
    notes.push_back(hierarchy.front());
    if (!rows.empty()) {
      notes.push_back({NoteKind::kVerdicts, VerdictsNote(report.verdicts, rows)});
    }
    notes.insert(notes.end(), hierarchy.begin() + 1, hierarchy.end());
  } else {
    notes.push_back({NoteKind::kReportedCache, CacheNote(machine)});
    const std::string hypervisor = HypervisorNote(machine, h);
    if (!hypervisor.empty()) notes.push_back({NoteKind::kHypervisor, hypervisor});
  }
  if (measured.scaling.measured()) {
    notes.push_back({NoteKind::kScaling,
                     ScalingRunsNote(measured.scaling, report)});
    if (full) {
      for (const std::string& note : ScalingNotes(machine, measured.scaling, report.scaling)) {
        notes.push_back({NoteKind::kSweep, "bandwidth by threads: " + note});
      }
    }
  }
  const std::string peak = PeakNote(measured.stated_peak_gbps, report.scaling.saturations, rows);
  if (!peak.empty()) notes.push_back({NoteKind::kPeak, peak});
  if (full && !measured.pass_kernel.empty()) {
    notes.push_back({NoteKind::kPassKernel, PassKernelNote(measured)});
  }
  const std::string context = ContextNote(machine);
  if (full && !context.empty()) notes.push_back({NoteKind::kContext, context});
  for (const std::string& busy : report.busy) notes.push_back({NoteKind::kBusy, busy});
  if (!machine.governor.empty() && machine.governor != "performance") {
    notes.push_back({NoteKind::kGovernor,
                     "the CPU frequency governor is '" + Shortened(machine.governor, kFieldLimit) +
                         "', not 'performance': clock changes may spread the times"});
  }
  return notes;
}
