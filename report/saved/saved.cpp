// Saved results: the document kinds memscale-report writes (results with
// their runs, a thread sweep alone, a measured curve alone), their format
// versions, and the reading back of any of them. Each type within them is
// read and written in its own file (types.h).
#include <algorithm>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "saved/saved.h"
#include "saved/types.h"
#include "text/text.h"
#include "judge/report.h"

using namespace saved;

namespace {

// The format's name and the newest version of it this program reads.
const char kFormat[] = "memscale-report-results";
// The format of a measured curve saved alone (--hierarchy --json): the
// machine and the curve, no runs; the same version.
const char kCurveFormat[] = "memscale-report-hierarchy";
// The thread-count sweep saved alone (--scaling --json): the machine, the
// curve that sized it and the sweep, no runs; the same version.
const char kScalingFormat[] = "memscale-report-scaling";
// Latency saved alone (--latency --json): the machine and latency, no runs;
// the same version.
const char kLatencyFormat[] = "memscale-report-latency";
constexpr int kFormatVersion = 1;

Json StatedPeak(const Measured& measured) {
  return measured.stated_peak_gbps > 0 ? Json(Rounded(measured.stated_peak_gbps))
                                       : Json(nullptr);
}

// {"low", "high", "level"} of an interval; null where it is not known.
Json IntervalObject(const Interval& interval) {
  if (!interval.known) return nullptr;
  return {{"low", Rounded(interval.low)},
          {"high", Rounded(interval.high)},
          {"level", Rounded(interval.level)}};
}

}  // namespace

void WriteCurveJson(std::ostream& out, const Machine& machine, const Measured& measured,
                    const CurveReport& curve, const std::vector<Note>& notes) {
  Json json = {{"format", kCurveFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, "measured here")},
               {"hierarchy", HierarchyObject(measured.hierarchy, curve.levels)},
               {"notes", Json::array()}};
  for (const Note& note : notes) json["notes"].push_back(ValidUtf8(note.text));
  out << json.dump(2) << "\n";
}

void WriteLatencyJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const LatencyReport& latency, const std::vector<Note>& notes) {
  Json json = {{"format", kLatencyFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, "measured here")},
               {"latency", LatencyObject(measured.latency, latency)},
               {"notes", Json::array()}};
  for (const Note& note : notes) json["notes"].push_back(ValidUtf8(note.text));
  out << json.dump(2) << "\n";
}

void WriteScalingJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const CurveReport& curve, const ScalingReport& scaling,
                      const LatencyReport& latency, const std::vector<Note>& notes,
                      const std::string& whose) {
  Json json = {{"format", kScalingFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, curve.levels)},
               {"scaling", ScalingObject(measured.scaling, scaling)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"notes", Json::array()}};
  // Only where measured with it: sweeps saved before keep their bytes.
  if (measured.latency.measured()) json["latency"] = LatencyObject(measured.latency, latency);
  if (measured.page_sizes.measured()) {
    json["page_sizes"] = PageSizesObject(measured.page_sizes, scaling.page_sizes);
  }
  for (const Note& note : notes) json["notes"].push_back(ValidUtf8(note.text));
  out << json.dump(2) << "\n";
}

void WriteJson(std::ostream& out, const std::vector<Run>& runs, const RunsReport& report,
               const std::vector<Note>& notes, const Machine& machine,
               const Measured& measured, const std::string& whose) {
  const std::vector<Row>& rows = report.rows;
  Json json = {{"format", kFormat},
               {"format_version", kFormatVersion},
               {"unit", "bandwidth in decimal GB/s (10^9 bytes/s)"},
               {"bytes_per_worker_per_trial", static_cast<long long>(TrialBytes(1))},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, report.curve.levels)},
               {"scaling", ScalingObject(measured.scaling, report.scaling)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"verdict_basis", report.verdict_basis}};
  if (measured.latency.measured()) {
    json["latency"] = LatencyObject(measured.latency, report.latency);
  }
  // Only where measured with the sweep: results saved before keep their bytes.
  if (measured.page_sizes.measured()) {
    json["page_sizes"] = PageSizesObject(measured.page_sizes, report.scaling.page_sizes);
  }
  const std::vector<Verdict>& verdicts = report.verdicts;
  Json& json_rows = json["rows"] = Json::array();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    json_rows.push_back({{"n", r.n},
                         {"runs", r.runs},
                         {"best_ms", r.best_ms},
                         {"median_ms", r.median_ms},
                         {"min_ms", r.best_ms},
                         {"max_ms", r.max_ms},
                         {"gbps_best", Figure(r.best_resolved, r.gbps_best)},
                         {"gbps_median", Figure(r.median_resolved, r.gbps_median)},
                         {"gbps_per_worker", Figure(r.best_resolved, r.gbps_per_worker)},
                         {"speedup", Figure(r.speedup_known, r.speedup)},
                         {"efficiency", Figure(r.speedup_known, r.efficiency)},
                         {"below_resolution", !(r.best_resolved && r.median_resolved)},
                         {"timed", TimedName(verdicts[i].timed)},
                         {"timed_reason", ValidUtf8(verdicts[i].reason)},
                         {"interval", IntervalObject(r.interval)}});
    if (r.runs_needed > 0) json_rows.back()["runs_needed"] = r.runs_needed;
  }
  // The runs go out one at a time, each laid out as it would be inside the
  // whole document, so that many runs are never held twice over.
  json["runs"] = Json::array();
  Json& json_notes = json["notes"] = Json::array();
  for (const Note& note : notes) json_notes.push_back(ValidUtf8(note.text));
  std::string text = json.dump(2);
  const std::string empty_runs = "\n  \"runs\": [],";
  const size_t at = text.rfind(empty_runs);
  out << text.substr(0, at) << "\n  \"runs\": [";
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::vector<size_t>& left_out = report.disturbed.runs;
    const bool disturbed = std::find(left_out.begin(), left_out.end(), i) != left_out.end();
    out << (i == 0 ? "\n" : ",\n") << Indented(RunToJson(runs[i], disturbed).dump(2), "    ");
  }
  out << (runs.empty() ? "]," : "\n  ],") << text.substr(at + empty_runs.size()) << "\n";
}

bool AsSaved(const Machine& machine, Measured* measured, std::vector<std::string>* said) {
  said->clear();
  const CurveReport curve = JudgeCurve(machine, measured->hierarchy);
  ScalingReport scaling = JudgeScaling(measured->scaling);
  scaling.page_sizes = JudgePageSizes(measured->page_sizes, machine.thp);
  // The measurements as saved results beside runs carry them, with no runs.
  Json json = {{"format", kFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, *measured, "")},
               {"hierarchy", HierarchyObject(measured->hierarchy, curve.levels)},
               {"scaling", ScalingObject(measured->scaling, scaling)},
               {"stated_peak_gbps", StatedPeak(*measured)}};
  if (measured->latency.measured()) {
    json["latency"] =
        LatencyObject(measured->latency, JudgeLatency(measured->latency, measured->scaling));
  }
  if (measured->page_sizes.measured()) {
    json["page_sizes"] = PageSizesObject(measured->page_sizes, scaling.page_sizes);
  }
  json["runs"] = Json::array();
  std::vector<Run> none;
  Machine read_machine;
  Measured read;
  std::string error;
  if (!ReadSavedResults(json.dump(), &none, &read_machine, &read, &error, said)) {
    said->push_back(error);
    return false;
  }
  *measured = read;
  return said->empty();
}

bool ReadSavedResults(const std::string& content, std::vector<Run>* runs, Machine* machine,
                      Measured* measured, std::string* error,
                      std::vector<std::string>* warnings) {
  std::vector<std::string> said;
  if (warnings == nullptr) warnings = &said;
  warnings->clear();
  if (content.size() > kMaxSavedBytes) {
    *error = "larger than any saved results (more than " + std::to_string(kMaxSavedBytes >> 20) +
             " MiB): not memscale-report's";
    return false;
  }
  ParsedDocument reader = ParseDocument(content, kMaxRuns - std::min(kMaxRuns, runs->size()));
  if (reader.too_deep) {
    *error = "JSON nested more than " + std::to_string(kMaxDepth) +
             " levels deep: not memscale-report's saved results";
    return false;
  }
  if (!reader.json_error.empty()) {
    *error = reader.json_error;
    return false;
  }
  Json& json = reader.root;
  const bool curve_alone =
      json.is_object() && json.contains("format") && json["format"] == kCurveFormat;
  // A sweep saved alone (--scaling --json): the sweep, the curve that sized
  // it, and no runs.
  const bool sweep_alone =
      json.is_object() && json.contains("format") && json["format"] == kScalingFormat;
  const bool latency_alone =
      json.is_object() && json.contains("format") && json["format"] == kLatencyFormat;
  if (!curve_alone && !sweep_alone && !latency_alone &&
      (!json.is_object() || !json.contains("format") || json["format"] != kFormat)) {
    *error = std::string("JSON, but not memscale-report's saved results (no \"format\": \"") +
             kFormat + "\")";
    return false;
  }
  // A measurement made beside the document's own: one bad field of it
  // leaves that measurement out, said, and the rest is read.
  const auto beside = [&](const char* what, const std::function<void()>& read) {
    try {
      read();
    } catch (const BadField& e) {
      warnings->push_back(std::string(what) + " left out: " + e.what());
    }
  };
  try {
    const Json& version = Member(json, "format_version", "");
    const bool newer =
        version.is_number_unsigned()
            ? version.get<unsigned long long>() > kFormatVersion
            : version.is_number_integer() && version.get<long long>() > kFormatVersion;
    if (newer) {
      *error = "saved results of format version " + version.dump() +
               ", which this memscale-report (reading version " + std::to_string(kFormatVersion) +
               ") does not know";
      return false;
    }
    Integer(version, "format_version", 1, kFormatVersion);
    Measured read_measured;
    *machine = MachineFromJson(Member(json, "machine", ""), &read_measured);
    // Results saved before the measurement existed, or of runs it was not
    // made for, have none.
    if (curve_alone) {
      read_measured.hierarchy = HierarchyFromJson(Member(json, "hierarchy", ""));
    } else if (json.contains("hierarchy") && !json["hierarchy"].is_null()) {
      beside("the measured curve", [&] {
        read_measured.hierarchy = HierarchyFromJson(json["hierarchy"]);
      });
    }
    // Absent from results saved before bandwidth by threads was measured.
    if (sweep_alone) {
      read_measured.scaling = ScalingFromJson(Member(json, "scaling", ""));
      if (!read_measured.scaling.measured()) throw BadField("scaling.points", "empty");
    } else if (!curve_alone && json.contains("scaling") && !json["scaling"].is_null()) {
      beside("the sweep by threads", [&] {
        read_measured.scaling = ScalingFromJson(json["scaling"]);
      });
    }
    // Absent from results saved before a peak could be stated.
    if (!curve_alone && json.contains("stated_peak_gbps") && !json["stated_peak_gbps"].is_null()) {
      beside("the stated peak", [&] {
        const double peak = Number(json["stated_peak_gbps"], "stated_peak_gbps", kMaxGbps);
        if (peak <= 0) throw BadField("stated_peak_gbps", "not above 0");
        read_measured.stated_peak_gbps = peak;
      });
    }
    // Absent from results saved before latency was measured, or measured
    // without it.
    if (latency_alone) {
      read_measured.latency = LatencyFromJson(Member(json, "latency", ""));
    } else if (!curve_alone && json.contains("latency") && !json["latency"].is_null()) {
      beside("latency", [&] { read_measured.latency = LatencyFromJson(json["latency"]); });
    }
    // Absent from results saved before the page sizes were measured.
    if (!curve_alone && json.contains("page_sizes") && !json["page_sizes"].is_null()) {
      beside("the page sizes", [&] {
        std::vector<std::string> mended;
        read_measured.page_sizes = PageSizesFromJson(json["page_sizes"], &mended);
        warnings->insert(warnings->end(), mended.begin(), mended.end());
      });
    }
    *measured = read_measured;
    // A curve, a sweep or latency saved alone has no runs.
    if (curve_alone || sweep_alone || latency_alone) return true;
    // The runs were read while parsing; the list itself is left empty.
    if (!Member(json, "runs", "").is_array()) throw BadField("runs", "not a list");
    if (!reader.run_error.empty()) {
      *error = "malformed saved results: " + reader.run_error;
      return false;
    }
    // All or nothing: a bad run leaves *runs as it was.
    runs->insert(runs->end(), std::make_move_iterator(reader.runs.begin()),
                 std::make_move_iterator(reader.runs.end()));
  } catch (const BadField& e) {
    *error = std::string("malformed saved results: ") + e.what();
    return false;
  }
  return true;
}
