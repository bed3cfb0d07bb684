// The OpenMetrics text exposition: each metric family once, with its HELP
// and TYPE lines, its samples, and "# EOF" at the end. Every figure in the
// base units the format asks for (bytes per second, seconds).
#include <map>
#include <string>

#include "exports/exports.h"
#include "judge/findings.h"
#include "text/text.h"

namespace {

// Multiplies a latency in nanoseconds into seconds: 80 ns becomes 8e-08.
constexpr double kSecondsPerNs = 1e-9;

// A label's value as the format quotes it: backslash, double quote and
// line feed escaped; bytes that are not UTF-8 replaced.
std::string Quoted(const std::string& value) {
  std::string quoted;
  // The text is made valid UTF-8 first and escaped after, one character at a time, so a backslash
  // added here is never escaped again. The value a"b comes out as "a\"b".
  for (char c : ValidUtf8(value)) {
    if (c == '\\') {
      quoted += "\\\\";
    } else if (c == '"') {
      quoted += "\\\"";
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return "\"" + quoted + "\"";
}

using Labels = std::vector<std::pair<const char*, std::string>>;

// One metric gathered in memory before anything is printed. Its samples pile up as finished lines,
// so Write can tell whether there are any before it prints the HELP and TYPE lines.
struct Family {
  const char* name;
  std::string help;
  std::string samples;
};

// Appends one line, such as memscale_saturation_threads{placement="x"} 8. Only label values pass
// through Quoted; the names go out as they stand, so callers give literals.
void Sample(Family* family, const Labels& labels, double value) {
  std::string text = family->name;
  if (!labels.empty()) {
    text += "{";
    for (size_t i = 0; i < labels.size(); ++i) {
      text += (i > 0 ? "," : "") + std::string(labels[i].first) + "=" + Quoted(labels[i].second);
    }
    text += "}";
  }
  family->samples += text + " " + NumberText("%.10g", value) + "\n";
}

void Write(std::ostream& out, const Family& family) {
  // A family without samples is left out whole, so a sweep or latency that was not measured leaves
  // no bare HELP and TYPE lines.
  if (family.samples.empty()) return;
  out << "# HELP " << family.name << " " << family.help << "\n"
      << "# TYPE " << family.name << " gauge\n"
      << family.samples;
}

}  // namespace

// Fills five families from the judged results, then prints them in a fixed order. Nothing reaches
// the stream until all are filled.
void WriteOpenMetrics(std::ostream& out, const Machine& machine, const Measured& measured,
                      const std::vector<Row>& rows, const ScalingReport& scaling) {
  Family info{"memscale_machine_info", "The machine measured, as its system tells it.", ""};
  // The information sits in the labels; the value is a constant 1.
  Sample(&info,
         {{"host", machine.host},
          {"cpu_model", machine.cpu_model},
          {"os", machine.os},
          {"memscale_version", machine.version}},
         1);
  Family trials{"memscale_trial_bandwidth_bytes_per_second",
                "memscale's aggregate bandwidth with this many workers, read and written: the "
                "best and the median over the runs.",
                ""};
  for (const Row& r : rows) {
    const std::string n = std::to_string(r.n);
    // Best and median are checked separately, so a worker count may give two samples, one or none.
    if (r.best_resolved) Sample(&trials, {{"threads", n}, {"statistic", "best"}}, r.gbps_best * kBytesPerGB);
    if (r.median_resolved) {
      Sample(&trials, {{"threads", n}, {"statistic", "median"}}, r.gbps_median * kBytesPerGB);
    }
  }
  Family sweep{"memscale_bandwidth_bytes_per_second",
               "Aggregate bandwidth by threads at the memory level, threads pinned in the "
               "placement's order: the best and the median of the rounds.",
               ""};
  const Scaling& s = measured.scaling;
  for (const std::string& placement : s.placements) {
    const auto best = scaling.best.find(placement);
    // A placement listed in the measurements but without a judged result is passed over.
    if (best == scaling.best.end()) continue;
    // The medians must hold this placement and each thread count found in the best figures, as
    // at() throws std::out_of_range otherwise.
    const std::map<int, double>& median = scaling.median.at(placement);
    for (const auto& b : best->second) {
      const std::string t = std::to_string(b.first);
      Sample(&sweep, {{"threads", t}, {"placement", placement}, {"statistic", "best"}},
             b.second * kBytesPerGB);
      Sample(&sweep, {{"threads", t}, {"placement", placement}, {"statistic", "median"}},
             median.at(b.first) * kBytesPerGB);
    }
  }
  Family saturation{"memscale_saturation_threads",
                    "The fewest threads within " + NumberText("%.0f %%", 100 * kSaturationShare) +
                        " of the highest bandwidth, where the sweep reached a plateau.",
                    ""};
  for (const Saturation& sat : scaling.saturations) {
    // Other outcomes give no sample, so a missing placement means that no plateau was reached, not
    // zero threads.
    if ((sat.outcome == SaturationOutcome::kReached)) Sample(&saturation, {{"placement", sat.placement}}, sat.threads);
  }
  Family latency{"memscale_latency_seconds",
                 "Latency at rest: one thread chasing dependent loads through a working set of "
                 "this many bytes, per load.",
                 ""};
  for (const RestLatency& r : measured.latency.at_rest) {
    Sample(&latency, {{"bytes", std::to_string(r.bytes)}}, r.latency.ns * kSecondsPerNs);
  }
  for (const Family* family : {&info, &trials, &sweep, &saturation, &latency}) Write(out, *family);
  // The format's end mark has to be the last line, after every family.
  out << "# EOF\n";
}
