// Latency in saved results: every figure measured with its range, the
// pages, the CPUs, what was left out, and the limiter with its evidence for
// other readers; read back as figures, the limiter found again from them.
#include <algorithm>

#include "judge/findings.h"
#include "saved/types.h"
#include "text/text.h"

namespace saved {

namespace {

// A load's latency beyond a millisecond is no memory's.
constexpr double kMaxNs = 1e6;
// The plan makes some thirty sizes, six chain counts and nine levels: ten
// times as many are refused.
constexpr size_t kMaxSizes = 300;
constexpr size_t kMaxChainCounts = 60;
constexpr size_t kMaxLevels = 90;
constexpr size_t kMaxLeftOut = 16;
// A page: 4 KiB to the 1 GiB pages of x86 servers, and a little beyond.
constexpr long long kMaxPageBytes = 16LL << 30;

// Returns a flat object, not one nested under a key: LatencyObject merges these three keys into
// the item that holds "bytes" or "throttle", and FigureFromJson looks for them in that same item.
// Each value is rounded by itself, so the reader's order check relies on Rounded not reversing two
// values.
Json FigureObject(const LatencyFigure& f) {
  return {{"ns", Rounded(f.ns)}, {"ns_low", Rounded(f.ns_low)}, {"ns_high", Rounded(f.ns_high)}};
}

// j is the whole list item, of which only these three keys are read here; at is the item's path
// and serves only to name the field in an error.
LatencyFigure FigureFromJson(const Json& j, const std::string& at) {
  LatencyFigure f;
  f.ns = Number(Member(j, "ns", at), at + ".ns", kMaxNs);
  f.ns_low = Number(Member(j, "ns_low", at), at + ".ns_low", kMaxNs);
  f.ns_high = Number(Member(j, "ns_high", at), at + ".ns_high", kMaxNs);
  // Written as a negation so that a NaN, for which every comparison is false, is refused too.
  // Equal values pass: 80 within 80 and 80 is a figure without spread, while 95 within 80 and 90
  // is refused.
  if (!(f.ns_low <= f.ns && f.ns <= f.ns_high)) {
    throw BadField(at, "ns not within ns_low and ns_high");
  }
  return f;
}

// The least length passed on is 0, so an empty list is accepted here; a caller that needs an
// element checks for it, as LatencyFromJson does for at_rest. The result refers into j and must
// not outlive it.
const Json& List(const Json& j, const char* key, const std::string& at, size_t most) {
  return ListOf(Member(j, key, at), Path(at, key), 0, most, "");
}

// The index counts from 0, as in the saved list: the third entry of "chains" gets the path of that
// key followed by "[2]".
std::string Item(const std::string& at, const char* key, size_t i) {
  return Path(at, key) + "[" + std::to_string(i) + "]";
}

}  // namespace

Json LatencyObject(const Latency& latency, const LatencyReport& report, const std::string& words,
                   const std::string& method) {
  // Null stands for the whole object when nothing was measured. LatencyFromJson has no branch for
  // null, so its caller settles that case first.
  if (!latency.measured()) return nullptr;
  // Made arrays at once because a default Json is null: a list that gets no entries must be saved
  // as [], which the reader takes as an empty list.
  Json at_rest = Json::array(), chains = Json::array(), loaded = Json::array(),
       left_out = Json::array();
  for (const LeftOut& left : latency.left_out) left_out.push_back(LeftOutObject(left));
  for (const RestLatency& r : latency.at_rest) {
    Json item = {{"bytes", r.bytes}};
    item.update(FigureObject(r.latency));
    at_rest.push_back(item);
  }
  for (const ChainsLatency& c : latency.chains) {
    chains.push_back({{"chains", c.chains}, {"ns", Rounded(c.ns)}});
  }
  for (const LoadedLatency& l : latency.loaded) {
    Json item = {{"throttle", Rounded(l.throttle)},
                 {"load_threads", l.load_threads},
                 {"gbps", Rounded(l.gbps)}};
    // Merged after the item's own keys; update would overwrite a key of the same name, so no item
    // may have an "ns", "ns_low" or "ns_high" of its own.
    item.update(FigureObject(l.latency));
    loaded.push_back(item);
  }
  // From the report only the limiter is taken. Its loaded_gbps is written on the condition that
  // loaded_ns is above 0, so the bandwidth is told just where the latency belonging to it is.
  const Limiter& l = report.limiter;
  Json json = {{"method", Text(method)},
          {"page_bytes", Count(latency.page_bytes)},
          {"pages_why", PagesWhyObject(latency.pages_why)},
          {"basis", WorkingSetBasisName(latency.basis)},
          {"basis_bytes", latency.basis_bytes},
          {"at_rest", at_rest},
          {"memory_bytes", Count(latency.memory_bytes)},
          {"chains", chains},
          {"lines_in_flight", FigureOrNull(l.lines_in_flight > 0, l.lines_in_flight)},
          {"one_thread_gbps", FigureOrNull(latency.one_thread_gbps > 0, latency.one_thread_gbps)},
          {"chase_cpu", Known(latency.chase_cpu)},
          {"load_cpus", latency.load_cpus},
          {"pinned", latency.pinned},
          {"loaded", loaded},
          {"not_loaded", NotLoadedValue(latency.not_loaded)},
          {"left_out", left_out},
          {"seconds", Rounded(latency.seconds)},
          {"budget_seconds", Rounded(latency.budget_seconds)},
          {"other_work_share", ShareOrNull(latency.other_share)},
          {"steal_share", ShareOrNull(latency.steal_share)},
          {"limiter",
           {{"kind", LimiterName(l.kind)},
            {"unclear", l.unclear == Unclear::kNone ? Json(nullptr) : Json(UnclearName(l.unclear))},
            {"evidence", ValidUtf8(words)},
            {"rest_ns", FigureOrNull(l.rest_ns > 0, l.rest_ns)},
            {"loaded_ns", FigureOrNull(l.loaded_ns > 0, l.loaded_ns)},
            {"ratio", FigureOrNull(l.ratio > 0, l.ratio)},
            {"loaded_gbps", FigureOrNull(l.loaded_ns > 0, l.loaded_gbps)},
            {"core_gbps", FigureOrNull(l.core_gbps > 0, l.core_gbps)}}}};
  // The rounds under load the figures rest on, wherever it was measured;
  // what ended them only where some were made to decide.
  const bool decided = latency.ended != RoundsEnded::kAsked || latency.rounds_to_decide > 0;
  // The "or decided" part keeps a rule of the reader: wherever "ended" is present, "loaded_rounds"
  // must be as well, even when the list of loads is empty.
  if (!latency.loaded.empty() || decided) json["loaded_rounds"] = latency.loaded_rounds;
  // Both keys are written together or not at all. Rounds that ended as asked with 0 rounds to
  // decide leave them out; ended as asked with 3 to decide writes both.
  if (decided) {
    json["rounds_to_decide"] = latency.rounds_to_decide;
    json["ended"] = RoundsEndedName(latency.ended);
  }
  return json;
}

// Every figure with its type and range; the limiter saved beside them is
// found again from them, its kind checked to be one this program names.
Latency LatencyFromJson(const Json& j) {
  const std::string at = "latency";
  Latency latency;
  latency.page_bytes = CountOrNull(j, "page_bytes", at, kMaxPageBytes);
  latency.pages_why = PagesWhyFromJson(j, "pages_why", at);
  latency.basis = WorkingSetBasisFromJson(Member(j, "basis", at), Path(at, "basis"));
  latency.basis_bytes =
      Integer(Member(j, "basis_bytes", at), Path(at, "basis_bytes"), 1, kMaxMemoryBytes);
  const Json& at_rest = List(j, "at_rest", at, kMaxSizes);
  // At rest is the one list here that may not be empty; chains, load_cpus, loaded and left_out
  // may.
  if (at_rest.empty()) throw BadField(Path(at, "at_rest"), "empty");
  for (size_t i = 0; i < at_rest.size(); ++i) {
    const std::string p = Item(at, "at_rest", i);
    RestLatency r;
    r.bytes = Integer(Member(at_rest[i], "bytes", p), p + ".bytes", 1, kMaxMemoryBytes);
    r.latency = FigureFromJson(at_rest[i], p);
    latency.at_rest.push_back(r);
  }
  latency.memory_bytes = CountOrNull(j, "memory_bytes", at, kMaxMemoryBytes);
  const Json& chains = List(j, "chains", at, kMaxChainCounts);
  for (size_t i = 0; i < chains.size(); ++i) {
    const std::string p = Item(at, "chains", i);
    ChainsLatency c;
    c.chains = static_cast<int>(
        Integer(Member(chains[i], "chains", p), p + ".chains", 1, kMostChains));
    c.ns = Number(Member(chains[i], "ns", p), p + ".ns", kMaxNs);
    latency.chains.push_back(c);
  }
  const Json& lines = Member(j, "lines_in_flight", at);
  // Checked for type and range, then dropped: the writer takes this value from the limiter, not
  // from Latency, so there is no field to fill.
  if (!lines.is_null()) Number(lines, Path(at, "lines_in_flight"), kMostChains);
  const Json& one = Member(j, "one_thread_gbps", at);
  // Null leaves the field at its default; the writer saves null for a value not above 0.
  if (!one.is_null()) latency.one_thread_gbps = Number(one, Path(at, "one_thread_gbps"), kMaxGbps);
  latency.chase_cpu = KnownOrAbsent(j, "chase_cpu", at, kMaxCpuNumber);
  const Json& load_cpus = List(j, "load_cpus", at, static_cast<size_t>(kMaxCpus));
  for (size_t i = 0; i < load_cpus.size(); ++i) {
    latency.load_cpus.push_back(
        static_cast<int>(Integer(load_cpus[i], Item(at, "load_cpus", i), 0, kMaxCpuNumber)));
  }
  latency.pinned = Boolean(Member(j, "pinned", at), Path(at, "pinned"));
  const Json& loaded = List(j, "loaded", at, kMaxLevels);
  for (size_t i = 0; i < loaded.size(); ++i) {
    const std::string p = Item(at, "loaded", i);
    LoadedLatency l;
    // The throttle is a fraction, with 1 as its highest value.
    l.throttle = Number(Member(loaded[i], "throttle", p), p + ".throttle", 1);
    l.load_threads = static_cast<int>(
        Integer(Member(loaded[i], "load_threads", p), p + ".load_threads", 0, kMaxCpus));
    l.gbps = Number(Member(loaded[i], "gbps", p), p + ".gbps", kMaxGbps);
    l.latency = FigureFromJson(loaded[i], p);
    latency.loaded.push_back(l);
  }
  latency.not_loaded = NotLoadedFromJson(j, "not_loaded", at);
  const Json& left_out = List(j, "left_out", at, kMaxLeftOut);
  for (size_t i = 0; i < left_out.size(); ++i) {
    latency.left_out.push_back(LeftOutFromJson(left_out[i], Item(at, "left_out", i)));
  }
  latency.seconds = Number(Member(j, "seconds", at), Path(at, "seconds"), kMaxSeconds);
  latency.budget_seconds =
      Number(Member(j, "budget_seconds", at), Path(at, "budget_seconds"), kMaxSeconds);
  latency.other_share = ShareOrAbsent(j, "other_work_share", at);
  latency.steal_share = ShareOrAbsent(j, "steal_share", at);
  // Saved before the rounds under load were kept: those asked, less those
  // the budget left out.
  if (!latency.loaded.empty()) {
    // This fallback needs loaded and left_out already read, so it stands after both loops. If 5
    // repetitions were asked and an entry tells of 2 rounds left out, 3 remain.
    latency.loaded_rounds = kLatencyRepetitions;
    for (const LeftOut& left : latency.left_out) {
      if (left.what == LeftOutKind::kLoadedRounds) {
        // The smaller value is found in long long before the cast, so a huge saved count cannot be
        // cut to a wrong int, and a single entry takes away no more than was asked: a count of 7
        // against 5 leaves 0.
        latency.loaded_rounds -= static_cast<int>(std::min<long long>(left.count, kLatencyRepetitions));
      }
    }
  }
  if (j.contains("loaded_rounds")) {
    // A saved count replaces the one worked out above, whatever that was.
    latency.loaded_rounds = static_cast<int>(Integer(
        Member(j, "loaded_rounds", at), Path(at, "loaded_rounds"), 0, kMaxRounds));
  }
  // Absent where no round under load was made to decide.
  if (j.contains("ended")) {
    // Called only for its check; the value was read above. It ensures that the limit on
    // rounds_to_decide below is a saved count and not the fallback.
    Member(j, "loaded_rounds", at);  // told with what ended them
    latency.ended = RoundsEndedFromJson(j["ended"], Path(at, "ended"));
    // Bounded by the rounds made: 4 rounds to decide out of 3 is refused.
    latency.rounds_to_decide = static_cast<int>(Integer(
        Member(j, "rounds_to_decide", at), Path(at, "rounds_to_decide"), 0, latency.loaded_rounds));
  }
  const Json& limiter = Member(j, "limiter", at);
  const std::string kind = Text(Member(limiter, "kind", Path(at, "limiter")), at + ".limiter.kind");
  bool known = false;
  // Compared through LimiterName, so writer and reader share one spelling. A new LimiterKind must
  // be added to this list too, or results saved with it are refused. The kind is not stored, nor
  // are the limiter's evidence and figures read.
  for (LimiterKind k : {LimiterKind::kMemorySystem, LimiterKind::kCoreConcurrency,
                        LimiterKind::kSharedCpus, LimiterKind::kPagesOffNode,
                        LimiterKind::kCannotTell}) {
    known = known || kind == LimiterName(k);
  }
  if (!known) throw BadField(at + ".limiter.kind", "not a limiter this program names");
  return latency;
}

}  // namespace saved
