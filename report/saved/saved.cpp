// Saved results: the document kinds memscale-report writes (results with
// their runs, a thread sweep alone, a measured curve alone), their format
// versions, and the reading back of any of them. Each type within them is
// read and written in its own file (types.h).
#include <algorithm>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/memscale.h"
#include "saved/saved.h"
#include "saved/types.h"
#include "judge/findings.h"
#include "text/text.h"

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

// What a set's results hold only where it was measured or asked for:
// latency, the precision asked, the page sizes. Results saved before keep
// their bytes.
void AddWhereMeasured(const Measured& measured, const RunsReport& report, const SavedWords& words,
                      Json* json) {
  if (measured.latency.measured()) {
    (*json)["latency"] = LatencyObject(measured.latency, report.latency, words.limiter, words.latency_method);
  }
  if (measured.precision > 0) (*json)["precision_asked"] = measured.precision;
  if (measured.page_sizes.measured()) {
    (*json)["page_sizes"] = PageSizesObject(measured.page_sizes, report.scaling.page_sizes);
  }
  if (measured.matrix.measured()) (*json)["node_matrix"] = MatrixObject(measured.matrix);
}

}  // namespace

void WriteCurveJson(std::ostream& out, const Machine& machine, const Measured& measured,
                    const CurveReport& curve, const SavedWords& words, const std::string& whose) {
  Json json = {{"format", kCurveFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, curve.levels, words.curve_method)},
               {"notes", Json::array()}};
  for (const std::string& note : words.notes) json["notes"].push_back(ValidUtf8(note));
  out << json.dump(2) << "\n";
}

void WriteLatencyJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const LatencyReport& latency, const SavedWords& words,
                      const std::string& whose) {
  Json json = {{"format", kLatencyFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, whose)},
               {"latency", LatencyObject(measured.latency, latency, words.limiter, words.latency_method)},
               {"notes", Json::array()}};
  for (const std::string& note : words.notes) json["notes"].push_back(ValidUtf8(note));
  out << json.dump(2) << "\n";
}

void WriteScalingJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const CurveReport& curve, const ScalingReport& scaling,
                      const LatencyReport& latency, const SavedWords& words,
                      const std::string& whose) {
  Json json = {{"format", kScalingFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, curve.levels, words.curve_method)},
               {"scaling", ScalingObject(measured.scaling, scaling, words.sweep_method)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"notes", Json::array()}};
  // Only where measured with it: sweeps saved before keep their bytes.
  if (measured.latency.measured()) {
    json["latency"] = LatencyObject(measured.latency, latency, words.limiter, words.latency_method);
  }
  if (measured.page_sizes.measured()) {
    json["page_sizes"] = PageSizesObject(measured.page_sizes, scaling.page_sizes);
  }
  if (measured.matrix.measured()) json["node_matrix"] = MatrixObject(measured.matrix);
  for (const std::string& note : words.notes) json["notes"].push_back(ValidUtf8(note));
  out << json.dump(2) << "\n";
}

void WriteJson(std::ostream& out, const std::vector<Run>& runs, const RunsReport& report,
               const SavedWords& words, const Machine& machine,
               const Measured& measured, const std::string& whose) {
  const std::vector<Row>& rows = report.rows;
  Json json = {{"format", kFormat},
               {"format_version", kFormatVersion},
               {"unit", "bandwidth in decimal GB/s (10^9 bytes/s)"},
               {"bytes_per_worker_per_trial", static_cast<long long>(TrialBytes(1))},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, report.curve.levels, words.curve_method)},
               {"scaling", ScalingObject(measured.scaling, report.scaling, words.sweep_method)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"verdict_basis", report.measured_basis ? "measured" : "reported size"}};
  AddWhereMeasured(measured, report, words, &json);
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
                         {"gbps_best", FigureOrNull(r.best_resolved, r.gbps_best)},
                         {"gbps_median", FigureOrNull(r.median_resolved, r.gbps_median)},
                         {"gbps_per_worker", FigureOrNull(r.best_resolved, r.gbps_per_worker)},
                         {"speedup", FigureOrNull(r.speedup_known, r.speedup)},
                         {"efficiency", FigureOrNull(r.speedup_known, r.efficiency)},
                         {"below_resolution", !(r.best_resolved && r.median_resolved)},
                         {"timed", TimedName(verdicts[i].timed)},
                         {"timed_reason", ValidUtf8(i < words.timed_reasons.size()
                                                        ? words.timed_reasons[i]
                                                        : std::string())},
                         {"interval", IntervalObject(r.interval)}});
    if (r.runs_needed > 0) json_rows.back()["runs_needed"] = r.runs_needed;
  }
  // The runs go out one at a time, each laid out as it would be inside the
  // whole document, so that many runs are never held twice over.
  json["runs"] = Json::array();
  Json& json_notes = json["notes"] = Json::array();
  for (const std::string& note : words.notes) json_notes.push_back(ValidUtf8(note));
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

bool AsSaved(const Machine& machine, const RunsReport& report, Measured* measured,
             std::vector<std::string>* said) {
  said->clear();
  // The measurements as saved results carry them beside runs, with no runs.
  Json json = {{"format", kFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, *measured, "")}};
  json.update(SetResultsObject({}, report, *measured, SavedWords()));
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

namespace {

// The format of a comparison saved (--compare --json, --configs --json):
// each set with its machine, its runs whole and what was measured with
// them; the same version.
const char kComparisonFormat[] = "memscale-report-comparison";
// A fleet saved (--fleet --json), which the fleet's own reader reads.
const char kFleetFormat[] = "memscale-report-fleet";

// The measurements saved beside a document's own, each where present:
// one with a field of the wrong type or out of its range is left out and
// said in *warnings, and the rest is read. own names the section the
// document is made of, read already and skipped here.
void ReadBeside(const Json& json, const std::string& own, Measured* m,
                std::vector<std::string>* warnings) {
  const auto present = [&](const char* key) {
    return own != key && json.contains(key) && !json[key].is_null();
  };
  const auto beside = [&](const char* what, const std::function<void()>& read) {
    try {
      read();
    } catch (const BadField& e) {
      warnings->push_back(std::string(what) + " left out: " + e.what());
    }
  };
  // Results saved before the measurement existed, or of runs it was not
  // made for, have none.
  if (present("hierarchy")) {
    beside("the measured curve", [&] { m->hierarchy = HierarchyFromJson(json["hierarchy"]); });
  }
  if (present("scaling")) {
    beside("the sweep by threads", [&] { m->scaling = ScalingFromJson(json["scaling"]); });
  }
  if (present("stated_peak_gbps")) {
    beside("the stated peak", [&] {
      const double peak = Number(json["stated_peak_gbps"], "stated_peak_gbps", kMaxGbps);
      if (peak <= 0) throw BadField("stated_peak_gbps", "not above 0");
      m->stated_peak_gbps = peak;
    });
  }
  if (present("precision_asked")) {
    beside("the precision asked", [&] {
      const double precision = Number(json["precision_asked"], "precision_asked", 1);
      if (precision <= 0) throw BadField("precision_asked", "not above 0");
      m->precision = precision;
    });
  }
  if (present("latency")) {
    beside("latency", [&] { m->latency = LatencyFromJson(json["latency"]); });
  }
  if (present("page_sizes")) {
    beside("the page sizes", [&] {
      std::vector<std::string> mended;
      m->page_sizes = PageSizesFromJson(json["page_sizes"], &mended);
      warnings->insert(warnings->end(), mended.begin(), mended.end());
    });
  }
  if (present("node_matrix")) {
    beside("the node matrix", [&] { m->matrix = MatrixFromJson(json["node_matrix"]); });
  }
}

// The sets of a saved comparison. A set saved before comparisons kept its
// runs whole has its times alone: each run is read from them, said.
std::vector<Set> SetsFromJson(const Json& json, std::vector<std::string>* warnings) {
  const Json& sets = ListOf(Member(json, "sets", ""), "sets", 2, kMaxSavedSets, "sets");
  std::vector<Set> read;
  size_t all_runs = 0;
  for (size_t i = 0; i < sets.size(); ++i) {
    const std::string at = "sets[" + std::to_string(i) + "]";
    const Json& j = sets[i];
    if (!j.is_object()) throw BadField(at, "not an object");
    Set set;
    set.label = Text(Member(j, "label", at), at + ".label");
    const Json& machine = Member(j, "machine", at);
    set.machine = MachineFromJson(machine, &set.measured);
    if (machine.is_object()) {
      set.whose.origin = Origin::kDocument;
      set.whose.told = TextOrAbsent(machine, "whose", at + ".machine");
    }
    if (j.contains("command")) {
      const Json& words = j["command"];
      if (!words.is_array()) throw BadField(at + ".command", "not a list");
      for (size_t k = 0; k < words.size(); ++k) {
        set.command.push_back(Text(words[k], at + ".command[" + std::to_string(k) + "]"));
      }
    }
    if (j.contains("saved") && !j["saved"].is_null()) {
      const Json& saved = j["saved"];
      const std::string s = at + ".saved";
      if (!saved.is_object()) throw BadField(s, "not an object");
      std::vector<std::string> said;
      ReadBeside(saved, "", &set.measured, &said);
      for (const std::string& w : said) warnings->push_back(at + ": " + w);
      const Json& runs = Member(saved, "runs", s);
      if (!runs.is_array()) throw BadField(s + ".runs", "not a list");
      for (size_t k = 0; k < runs.size(); ++k) {
        set.runs.push_back(RunFromJson(runs[k], s + ".runs[" + std::to_string(k) + "]"));
      }
    } else {
      const Json& times = Member(j, "times_ms", at);
      if (!times.is_array()) throw BadField(at + ".times_ms", "not a list");
      for (size_t k = 0; k < times.size(); ++k) {
        const std::string t = at + ".times_ms[" + std::to_string(k) + "]";
        ListOf(times[k], t, 1, MAX_THREADS, "trials");
        Run run{set.label, 1, {}, RunEnd::kInterrupted, 0, {}, Failure::kNone, ""};
        for (size_t n = 0; n < times[k].size(); ++n) {
          run.ms.push_back(Integer(times[k][n], t + "[" + std::to_string(n) + "]", 0, kMaxRunMs));
        }
        if (run.ms.size() == MAX_THREADS) run.end = RunEnd::kComplete;
        set.runs.push_back(run);
      }
      warnings->push_back(at + ": saved before comparisons kept their runs whole: read from "
                               "times_ms, a run cut short without why, and what was measured "
                               "with them not kept");
    }
    if (set.runs.empty()) throw BadField(at, "no runs");
    all_runs += set.runs.size();
    if (all_runs > kMaxRuns) throw BadField(at, "more than " + std::to_string(kMaxRuns) + " runs");
    read.push_back(std::move(set));
  }
  return read;
}

}  // namespace

Json saved::SetResultsObject(const std::vector<Run>& runs, const RunsReport& report,
                             const Measured& measured, const SavedWords& words) {
  Json json = {{"hierarchy", HierarchyObject(measured.hierarchy, report.curve.levels, words.curve_method)},
               {"scaling", ScalingObject(measured.scaling, report.scaling, words.sweep_method)},
               {"stated_peak_gbps", StatedPeak(measured)}};
  AddWhereMeasured(measured, report, words, &json);
  Json& list = json["runs"] = Json::array();
  const std::vector<size_t>& left_out = report.disturbed.runs;
  for (size_t i = 0; i < runs.size(); ++i) {
    list.push_back(
        RunToJson(runs[i], std::find(left_out.begin(), left_out.end(), i) != left_out.end()));
  }
  return json;
}

bool ReadSavedResults(const std::string& content, std::vector<Run>* runs, Machine* machine,
                      Measured* measured, std::string* error,
                      std::vector<std::string>* warnings, std::vector<Set>* sets,
                      bool* fleet) {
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
  const bool comparison =
      json.is_object() && json.contains("format") && json["format"] == kComparisonFormat;
  if (fleet != nullptr) *fleet = false;
  if (json.is_object() && json.contains("format") && json["format"] == kFleetFormat) {
    if (fleet == nullptr) {
      *error = "a saved fleet (--fleet --json): shown alone (memscale-report FILE), or read "
               "with others by --fleet";
      return false;
    }
    *fleet = true;
    return true;
  }
  if (!curve_alone && !sweep_alone && !latency_alone && !comparison &&
      (!json.is_object() || !json.contains("format") || json["format"] != kFormat)) {
    *error = std::string("JSON, but not memscale-report's saved results (no \"format\": \"") +
             kFormat + "\")";
    return false;
  }
  if (comparison && sets == nullptr) {
    *error = "a saved comparison (--compare --json, --configs --json): shown alone "
             "(memscale-report FILE), or its sets compared again (--compare FILE ...)";
    return false;
  }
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
    if (comparison) {
      *sets = SetsFromJson(json, warnings);
      return true;
    }
    Measured read_measured;
    *machine = MachineFromJson(Member(json, "machine", ""), &read_measured);
    // The document's own section first, read strictly; the rest beside it.
    if (curve_alone) {
      read_measured.hierarchy = HierarchyFromJson(Member(json, "hierarchy", ""));
    } else if (sweep_alone) {
      read_measured.scaling = ScalingFromJson(Member(json, "scaling", ""));
      if (!read_measured.scaling.measured()) throw BadField("scaling.points", "empty");
      ReadBeside(json, "scaling", &read_measured, warnings);
    } else if (latency_alone) {
      read_measured.latency = LatencyFromJson(Member(json, "latency", ""));
      ReadBeside(json, "latency", &read_measured, warnings);
    } else {
      ReadBeside(json, "", &read_measured, warnings);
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

nlohmann::ordered_json SetResultsToJson(const std::vector<Run>& runs, const RunsReport& report,
                                        const Measured& measured, const SavedWords& words) {
  return SetResultsObject(runs, report, measured, words);
}

bool ParseSavedJson(const std::string& content, nlohmann::ordered_json* root,
                    std::string* error) {
  if (content.size() > kMaxSavedBytes) {
    *error = "larger than any saved results (more than " + std::to_string(kMaxSavedBytes >> 20) +
             " MiB): not memscale-report's";
    return false;
  }
  ParsedDocument reader = ParseDocument(content, 0);
  if (reader.too_deep) {
    *error = "JSON nested more than " + std::to_string(kMaxDepth) +
             " levels deep: not memscale-report's";
    return false;
  }
  if (!reader.json_error.empty()) {
    *error = reader.json_error;
    return false;
  }
  *root = std::move(reader.root);
  return true;
}
