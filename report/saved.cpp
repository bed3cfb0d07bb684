// Saved results: the JSON memscale-report writes, with the machine and
// every run's times, and reads back as input.
#include <cmath>
#include <nlohmann/json.hpp>

#include "memscale.h"
#include "report.h"
#include "saved.h"

namespace {

using Json = nlohmann::ordered_json;

// The format's name and the newest version of it this program reads.
const char kFormat[] = "memscale-report-results";
// WriteJson stamps this number and ReadSavedResults accepts 1 up to it, so raising it makes
// programs built with a lower number refuse the new files.
constexpr int kFormatVersion = 1;
// Figures keep three decimals, as the table shows two.
constexpr double kDecimals = 1000;

// Summarize starts each row zeroed, so an unresolved figure would otherwise be written as a real
// 0; null keeps the two apart. A known 12.34567 becomes 12345.67, rounds to 12346 and is written
// as 12.346.
Json Figure(bool known, double value) {
  if (!known) return nullptr;  // below the clock's resolution: no figure
  return std::round(value * kDecimals) / kDecimals;
}

// Outside text goes in as valid UTF-8, and empty text as null: unknown.
Json Text(const std::string& text) {
  if (text.empty()) return nullptr;
  // dump() throws on a string that is not UTF-8, so one odd byte in a CPU model would stop the
  // whole write.
  return ValidUtf8(text);
}

// 0 or less means unknown and becomes null, which CountFrom turns back into 0.
Json Count(long long value) {
  if (value <= 0) return nullptr;
  return value;
}

Json MachineToJson(const Machine& m, const std::string& whose) {
  Json caches = Json::array();
  for (const Cache& c : m.caches) {
    caches.push_back({{"level", c.level}, {"type", c.type}, {"bytes", c.bytes},
                      {"shared_cpus", Count(c.shared_cpus)}});
  }
  return {{"cpu_model", Text(m.cpu_model)}, {"logical_cpus", Count(m.cpus)},
          {"usable_cpus", Count(m.usable_cpus)},
          {"caches", caches},               {"cache_source", Text(m.cache_source)},
          {"governor", Text(m.governor)},   {"transparent_huge_pages", Text(m.thp)},
          {"os", Text(m.os)},               {"memory_bytes", Count(m.memory_bytes)},
          {"date", Text(m.date)},           {"whose", Text(whose)}};
}

// at() throws when the key is missing and get() when the value is not a string; ReadSavedResults
// catches both. Only an explicit null reads as "".
std::string TextFrom(const Json& j, const char* key) {
  const Json& v = j.at(key);
  return v.is_null() ? "" : v.get<std::string>();
}

long long CountFrom(const Json& j, const char* key) {
  const Json& v = j.at(key);
  return v.is_null() ? 0 : v.get<long long>();
}

// Of the keys read here only usable_cpus may be missing. Those read by TextFrom and CountFrom may
// be null, but a cache's level, type and bytes may not. The saved "whose" is not taken back.
Machine MachineFromJson(const Json& j) {
  Machine m;
  m.cpu_model = TextFrom(j, "cpu_model");
  m.cpus = static_cast<int>(CountFrom(j, "logical_cpus"));
  // Results saved before the field existed do not tell it.
  if (j.contains("usable_cpus")) m.usable_cpus = static_cast<int>(CountFrom(j, "usable_cpus"));
  for (const Json& c : j.at("caches")) {
    m.caches.push_back(Cache{c.at("level").get<int>(), c.at("type").get<std::string>(),
                             c.at("bytes").get<long long>(),
                             static_cast<int>(CountFrom(c, "shared_cpus"))});
  }
  m.cache_source = TextFrom(j, "cache_source");
  m.governor = TextFrom(j, "governor");
  m.thp = TextFrom(j, "transparent_huge_pages");
  m.os = TextFrom(j, "os");
  m.memory_bytes = CountFrom(j, "memory_bytes");
  m.date = TextFrom(j, "date");
  return m;
}

// An interrupted run has complete false and failure null, which is how RunFromJson tells it. The
// sentence in "end" is not read back.
Json RunToJson(const Run& run) {
  Json failure = nullptr;
  if (run.end == RunEnd::kFailed) {
    failure = {{"trial", run.failed_trial}, {"slot", run.failed_slot}, {"kind", run.failure}};
  }
  return {{"source", ValidUtf8(run.source)},
          {"line", run.first_line},
          {"ms", run.ms},
          {"complete", run.end == RunEnd::kComplete},
          {"failure", failure},
          {"end", DescribeEnd(run)}};
}

// One saved run, checked as memscale's own lines are.
Run RunFromJson(const Json& j) {
  Run run{j.at("source").get<std::string>(), j.at("line").get<int>(),
          j.at("ms").get<std::vector<long>>(), RunEnd::kInterrupted, 0, 0, ""};
  if (run.ms.size() > MAX_THREADS) throw std::out_of_range("a run with more than 8 trials");
  // 0 is allowed: a trial may be shorter than the clock can tell, and Summarize then gives it no
  // bandwidth.
  for (long ms : run.ms) {
    if (ms < 0) throw std::out_of_range("a negative time");
  }
  const Json& failure = j.at("failure");
  // complete is looked at first, so a failure beside it is ignored; with neither, the run stays
  // kInterrupted as set above.
  if (j.at("complete").get<bool>()) {
    if (run.ms.size() != MAX_THREADS) throw std::out_of_range("a complete run without 8 trials");
    run.end = RunEnd::kComplete;
  } else if (!failure.is_null()) {
    run.end = RunEnd::kFailed;
    run.failed_trial = failure.at("trial").get<int>();
    run.failed_slot = failure.at("slot").get<int>();
    run.failure = failure.at("kind").get<std::string>();
    if (run.failure != "creation" && run.failure != "allocation") {
      throw std::out_of_range("an unknown failure " + run.failure);
    }
    // ms holds one time for each worker count from 1 up, so the failed trial comes right after the
    // last time: with 4 times it must be trial 5, and its slot one of 0 to 4.
    if (run.failed_trial != static_cast<int>(run.ms.size()) + 1 || run.failed_slot < 0 ||
        run.failed_slot >= run.failed_trial) {
      throw std::out_of_range("a failure that does not fit its run");
    }
  }
  return run;
}

}  // namespace

void WriteJson(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
               const std::vector<std::string>& notes, const Machine& machine,
               const std::string& whose) {
  Json json = {{"format", kFormat},
               {"format_version", kFormatVersion},
               {"unit", "bandwidth in decimal GB/s (10^9 bytes/s)"},
               {"bytes_per_worker_per_trial", static_cast<long long>(TrialBytes(1))},
               {"machine", MachineToJson(machine, whose)}};
  // ordered_json keeps its members in a vector, so adding a key can move the others and leave this
  // reference dangling. The rows must be filled before "runs" is added below, and the runs before
  // "notes".
  Json& json_rows = json["rows"] = Json::array();
  for (const Row& r : rows) {
    // below_resolution is set when either figure is missing: times of 0, 16 and 16 ms give a
    // median bandwidth but no best one, and the flag is true.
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
                         {"below_resolution", !(r.best_resolved && r.median_resolved)}});
  }
  Json& json_runs = json["runs"] = Json::array();
  for (const Run& run : runs) json_runs.push_back(RunToJson(run));
  Json& json_notes = json["notes"] = Json::array();
  for (const std::string& note : notes) json_notes.push_back(ValidUtf8(note));
  out << json.dump(2) << "\n";
}

// Looks at the first non-blank character only; whether the rest parses is left to
// ReadSavedResults. Empty or blank content gives npos, and so false.
bool LooksLikeJson(const std::string& content) {
  const size_t first = content.find_first_not_of(" \t\r\n");
  return first != std::string::npos && content[first] == '{';
}

// Appends to *runs one run at a time, so after a false return it may already hold the runs before
// the bad one. The saved rows and notes are not read.
bool ReadSavedResults(const std::string& content, std::vector<Run>* runs, Machine* machine,
                      std::string* error) {
  Json json;
  try {
    json = Json::parse(content);
  } catch (const nlohmann::json::parse_error& e) {
    *error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  // The order of these tests matters: json is not const, so [] would add a missing key, and on an
  // array it would throw outside the try blocks.
  if (!json.is_object() || !json.contains("format") || json["format"] != kFormat) {
    *error = std::string("JSON, but not memscale-report's saved results (no \"format\": \"") +
             kFormat + "\")";
    return false;
  }
  try {
    // Tested before the other fields, so that a newer layout is reported by its version and not as
    // malformed.
    const int version = json.at("format_version").get<int>();
    if (version > kFormatVersion || version < 1) {
      *error = "saved results of format version " + std::to_string(version) +
               ", which this memscale-report (reading version " +
               std::to_string(kFormatVersion) + ") does not know";
      return false;
    }
    *machine = MachineFromJson(json.at("machine"));
    for (const Json& run : json.at("runs")) runs->push_back(RunFromJson(run));
  } catch (const std::exception& e) {
    *error = std::string("malformed saved results: ") + e.what();
    return false;
  }
  return true;
}
