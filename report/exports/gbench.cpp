// Google Benchmark's JSON: one benchmark per worker count, each run a
// repetition, then the aggregates, so that compare.py sets two files side
// by side as it does its own.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/memscale.h"
#include "exports/exports.h"

namespace {

using Json = nlohmann::ordered_json;

// The times are memscale's milliseconds.
constexpr double kMsPerSecond = 1000;

std::string Name(int n) { return "memscale/threads:" + std::to_string(n); }

// A benchmark entry's fields in the order Google Benchmark writes them.
Json Entry(int n, int repetitions, const std::string& run_type) {
  return {{"name", Name(n)},
          {"family_index", 0},
          {"per_family_instance_index", n - 1},
          {"run_name", Name(n)},
          {"run_type", run_type},
          {"repetitions", repetitions},
          {"threads", n}};
}

// The time fields and the bandwidth of a time in ms; no bandwidth for a
// time shorter than the clock tells.
void SetTime(Json* entry, double ms, int n) {
  (*entry)["real_time"] = ms;
  (*entry)["cpu_time"] = ms;
  (*entry)["time_unit"] = "ms";
  if (ms > 0) (*entry)["bytes_per_second"] = TrialBytes(n) / (ms / kMsPerSecond);
}

}  // namespace

void WriteGbench(std::ostream& out, const std::vector<Run>& runs, const Machine& machine) {
  Json caches = Json::array();
  for (const Cache& c : machine.caches) {
    caches.push_back({{"type", c.type},
                      {"level", c.level},
                      {"size", c.bytes},
                      {"num_sharing", c.shared_cpus}});
  }
  Json context = {{"date", machine.date},
                  {"host_name", machine.host},
                  {"executable", "memscale"},
                  {"num_cpus", machine.cpus},
                  {"mhz_per_cpu", 0},
                  {"cpu_scaling_enabled", GovernorOf(machine.governor) == Governor::kOther},
                  {"caches", caches},
                  {"library_build_type", "release"},
                  {"memscale_version", machine.version},
                  {"cpu_model", machine.cpu_model},
                  {"os", machine.os},
                  {"mhz_per_cpu_note", "not measured: memscale does not read the clock rate"},
                  {"cpu_time_note",
                   "not measured: memscale times wall-clock only; cpu_time repeats real_time"}};
  Json benchmarks = Json::array();
  for (int n = 1; n <= MAX_THREADS; ++n) {
    std::vector<double> times;
    for (const Run& run : runs) {
      if (static_cast<int>(run.ms.size()) >= n) times.push_back(static_cast<double>(run.ms[n - 1]));
    }
    if (times.empty()) continue;
    const int repetitions = static_cast<int>(times.size());
    for (int k = 0; k < repetitions; ++k) {
      Json entry = Entry(n, repetitions, "iteration");
      entry["repetition_index"] = k;
      entry["iterations"] = 1;
      SetTime(&entry, times[k], n);
      benchmarks.push_back(entry);
    }
    // The aggregates, as Google Benchmark computes them over repetitions:
    // the sample standard deviation, and cv as its share of the mean.
    double sum = 0;
    for (double t : times) sum += t;
    const double mean = sum / repetitions;
    double squares = 0;
    for (double t : times) squares += (t - mean) * (t - mean);
    const double stddev = repetitions > 1 ? std::sqrt(squares / (repetitions - 1)) : 0;
    const struct {
      const char* name;
      double value;
      const char* unit;
    } aggregates[] = {{"mean", mean, "time"},
                      {"median", Median(times), "time"},
                      {"stddev", stddev, "time"},
                      {"cv", mean > 0 ? stddev / mean : 0, "percentage"}};
    for (const auto& a : aggregates) {
      Json entry = Entry(n, repetitions, "aggregate");
      entry["name"] = Name(n) + "_" + a.name;
      entry["aggregate_name"] = a.name;
      entry["aggregate_unit"] = a.unit;
      entry["iterations"] = repetitions;
      if (std::string(a.unit) == "time") {
        SetTime(&entry, a.value, n);
        // A spread has no bandwidth of its own.
        if (std::string(a.name) == "stddev") entry.erase("bytes_per_second");
      } else {
        entry["real_time"] = a.value;
        entry["cpu_time"] = a.value;
        entry["time_unit"] = "ms";
      }
      benchmarks.push_back(entry);
    }
  }
  // Text the system told (a host or model name) may hold bytes that are
  // not UTF-8: replaced, never a failure.
  out << Json{{"context", context}, {"benchmarks", benchmarks}}.dump(
             2, ' ', false, nlohmann::json::error_handler_t::replace)
      << "\n";
}
