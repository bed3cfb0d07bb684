// Saved results: the JSON memscale-report writes, with the machine and
// every run's times, and reads back as input.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/memscale.h"
#include "judge/judge.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

using Json = nlohmann::ordered_json;

// The format's name and the newest version of it this program reads.
const char kFormat[] = "memscale-report-results";
// The format of a measured curve saved alone (--hierarchy --json): the
// machine and the curve, no runs; the same version.
const char kCurveFormat[] = "memscale-report-hierarchy";
// The thread-count sweep saved alone (--scaling --json): the machine and
// the sweep, no runs. Not read as input; saved results hold the sweep too.
const char kScalingFormat[] = "memscale-report-scaling";
constexpr int kFormatVersion = 1;
// Figures keep three decimals, as the table shows two.
constexpr double kDecimals = 1000;

Json Figure(bool known, double value) {
  if (!known) return nullptr;  // below the clock's resolution: no figure
  return std::round(value * kDecimals) / kDecimals;
}

// Outside text goes in as valid UTF-8, and empty text as null: unknown.
Json Text(const std::string& text) {
  if (text.empty()) return nullptr;
  return ValidUtf8(text);
}

Json Count(long long value) {
  if (value <= 0) return nullptr;
  return value;
}

// ---- reading back: every field has a type and a range, and whatever
// lies outside them is refused with the field named ----

// The deepest our saved results nest is 4 levels (machine, caches, a
// cache, its fields); anything much deeper is not ours, and refusing it
// while parsing keeps every later walk over the value shallow.
constexpr int kMaxDepth = 16;
// The most logical CPUs a machine may report: far beyond any there is.
constexpr long long kMaxCpus = 1 << 20;
// The largest cache instance and the most memory a machine may report: far
// beyond any there is, and small enough that counts of them never overflow.
constexpr long long kMaxCacheBytes = 1LL << 40;
constexpr long long kMaxMemoryBytes = 1LL << 60;
// The most cache levels and entries a machine may describe.
constexpr long long kMaxCacheLevel = 8;
constexpr size_t kMaxCaches = 64;
// The longest time memscale can print: 10 digits.
constexpr long long kMaxMs = 9999999999LL;
// The most pass versions a machine may have measured, and the highest
// bandwidth one may show (GB/s): far beyond any there are.
constexpr size_t kMaxPassVersions = 8;
constexpr long long kMaxGbps = 1000000;
// The most points a measured curve may hold (a sweep takes a few dozen),
// and the longest measurement it may tell of (s).
constexpr size_t kMaxCurvePoints = 1000;
constexpr double kMaxSeconds = 1e6;
// A thread-count sweep holds at most 24 counts x 2 placements x 5 rounds:
// ten times that is refused.
constexpr size_t kMaxScalingPoints = 2400;
constexpr size_t kMaxScalingCounts = 240;
constexpr long long kMaxRounds = 1000;
// Placement names are ours: short.
constexpr size_t kMaxPlacements = 8;
constexpr size_t kMaxPlacementName = 32;
// The largest CPUID family, model or stepping (they fit in a byte), the most
// NUMA nodes, and the highest load average a machine may report.
constexpr long long kMaxCpuField = 0x1FF;
constexpr size_t kMaxNumaNodes = 1024;
constexpr double kMaxLoad = 1e6;
// Memory slots: far beyond any board's, and speeds as SMBIOS's 31-bit
// fields can hold them; a slot's or type's name as written, each byte of
// the locator made valid UTF-8 (at most 3 bytes each).
constexpr size_t kMaxMemoryDevices = 4096;
constexpr long long kMaxMts = 0x7FFFFFFF;
constexpr size_t kMaxDeviceText = 3 * kMaxLocatorBytes;
// The smallest memory page there is: 1 KiB (the usual is 4 KiB).
constexpr long long kLeastPageBytes = 1024;
// The highest line number a run may start at.
constexpr long long kMaxLine = 2147483647LL;

class BadField : public std::runtime_error {
 public:
  BadField(const std::string& field, const std::string& why)
      : std::runtime_error(field + ": " + why) {}
};

std::string Path(const std::string& parent, const char* key) {
  return parent.empty() ? key : parent + "." + key;
}

const Json& Member(const Json& object, const char* key, const std::string& parent) {
  if (!object.is_object()) {
    throw BadField(parent.empty() ? "the document" : parent, "not an object");
  }
  const auto found = object.find(key);
  if (found == object.end()) throw BadField(Path(parent, key), "missing");
  return *found;
}

long long Integer(const Json& v, const std::string& field, long long lowest, long long highest) {
  if (!v.is_number_integer()) throw BadField(field, "not an integer: " + v.dump().substr(0, 40));
  // Above LLONG_MAX the library holds the value unsigned only.
  const bool fits = !v.is_number_unsigned() ||
                    v.get<unsigned long long>() <= static_cast<unsigned long long>(highest);
  if (!fits || v.get<long long>() < lowest || v.get<long long>() > highest) {
    throw BadField(field, v.dump() + " is out of range " + std::to_string(lowest) + ".." +
                              std::to_string(highest));
  }
  return v.get<long long>();
}

// A count that is null where unknown: 0 then.
long long CountOrNull(const Json& object, const char* key, const std::string& parent,
                      long long highest) {
  const Json& v = Member(object, key, parent);
  return v.is_null() ? 0 : Integer(v, Path(parent, key), 1, highest);
}

std::string Text(const Json& v, const std::string& field) {
  if (!v.is_string()) throw BadField(field, "not a string");
  return v.get<std::string>();
}

// Text that is null where unknown: "" then.
std::string TextOrNull(const Json& object, const char* key, const std::string& parent) {
  const Json& v = Member(object, key, parent);
  return v.is_null() ? "" : Text(v, Path(parent, key));
}

// A figure from 0 to highest.
double Number(const Json& v, const std::string& field, double highest) {
  if (!v.is_number() || !(v.get<double>() >= 0) || v.get<double>() > highest) {
    throw BadField(field,
                   "not a number from 0 to " + std::to_string(static_cast<long long>(highest)));
  }
  return v.get<double>();
}

bool Boolean(const Json& v, const std::string& field) {
  if (!v.is_boolean()) throw BadField(field, "not true or false");
  return v.get<bool>();
}

// An optional figure that is null where unknown: -1 then, and when absent.
int KnownOrAbsent(const Json& object, const char* key, const std::string& parent,
                  long long highest) {
  if (!object.contains(key) || object[key].is_null()) return -1;
  return static_cast<int>(Integer(object[key], Path(parent, key), 0, highest));
}

// Text that may be absent (saved before the field existed) or null.
std::string TextOrAbsent(const Json& object, const char* key, const std::string& parent) {
  if (!object.contains(key)) return "";
  return TextOrNull(object, key, parent);
}

// A date as memscale-report writes them, ISO 8601 in UTC
// ("2026-12-14T06:40:00Z"), or null; anything else is refused.
std::string DateOrNull(const Json& object, const char* key, const std::string& parent) {
  const std::string date = TextOrNull(object, key, parent);
  if (date.empty()) return date;
  // Every character by its place: digits but for the separators.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  bool fits = date.size() == shape.size();
  for (size_t i = 0; fits && i < shape.size(); ++i) {
    fits = shape[i] == 'd' ? date[i] >= '0' && date[i] <= '9' : date[i] == shape[i];
  }
  const auto field = [&date](size_t at) { return std::atoi(date.substr(at, 2).c_str()); };
  if (!fits || field(5) < 1 || field(5) > 12 || field(8) < 1 || field(8) > 31 ||
      field(11) > 23 || field(14) > 59 || field(17) > 60) {
    throw BadField(Path(parent, key), "not a date in UTC as ISO 8601 writes it: "
                                      "\"2026-12-14T06:40:00Z\"");
  }
  return date;
}

// The context fields, each absent from results saved before it existed.
void ContextFromJson(const Json& j, Machine* m) {
  const std::string at = "machine";
  m->version = TextOrAbsent(j, "memscale_version", at);
  m->host = TextOrAbsent(j, "host", at);
  m->system_product = TextOrAbsent(j, "system_product", at);
  m->usable_cpu_list = TextOrAbsent(j, "usable_cpu_list", at);
  if (!m->usable_cpu_list.empty()) {
    const long long listed = CpuListCount(m->usable_cpu_list);
    if (listed < 0) throw BadField("machine.usable_cpu_list", "not a list of CPUs: \"0-3,6\"");
    if (m->usable_cpus > 0 && listed != m->usable_cpus) {
      throw BadField("machine.usable_cpu_list", "names " + std::to_string(listed) +
                                                    " CPUs, but usable_cpus is " +
                                                    std::to_string(m->usable_cpus));
    }
  }
  m->thp_defrag = TextOrAbsent(j, "transparent_huge_pages_defrag", at);
  if (j.contains("page_bytes")) {
    m->page_bytes = CountOrNull(j, "page_bytes", at, kMaxCacheBytes);
    if (m->page_bytes != 0 && (m->page_bytes < kLeastPageBytes ||
                               (m->page_bytes & (m->page_bytes - 1)) != 0)) {
      throw BadField("machine.page_bytes", "not a power of two of at least " +
                                               std::to_string(kLeastPageBytes));
    }
  }
  if (j.contains("cpu") && !j["cpu"].is_null()) {
    const std::string c = "machine.cpu";
    m->cpu_vendor = TextOrNull(j["cpu"], "vendor", c);
    m->cpu_family = KnownOrAbsent(j["cpu"], "family", c, kMaxCpuField);
    m->cpu_model_number = KnownOrAbsent(j["cpu"], "model", c, kMaxCpuField);
    m->cpu_stepping = KnownOrAbsent(j["cpu"], "stepping", c, kMaxCpuField);
  }
  if (j.contains("topology") && !j["topology"].is_null()) {
    const std::string t = "machine.topology";
    m->sockets = static_cast<int>(Integer(Member(j["topology"], "sockets", t), t + ".sockets", 1,
                                          kMaxCpus));
    m->cores_per_socket =
        static_cast<int>(CountOrNull(j["topology"], "cores_per_socket", t, kMaxCpus));
    m->threads_per_core =
        static_cast<int>(CountOrNull(j["topology"], "threads_per_core", t, kMaxCpus));
  }
  if (j.contains("numa_nodes") && !j["numa_nodes"].is_null()) {
    const Json& nodes = j["numa_nodes"];
    if (!nodes.is_array() || nodes.size() > kMaxNumaNodes) {
      throw BadField("machine.numa_nodes",
                     "not a list of at most " + std::to_string(kMaxNumaNodes) + " nodes");
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      const std::string n = "machine.numa_nodes[" + std::to_string(i) + "]";
      m->numa_nodes.push_back(
          {static_cast<int>(Integer(Member(nodes[i], "node", n), n + ".node", 0, kMaxNumaNodes)),
           TextOrNull(nodes[i], "cpus", n),
           CountOrNull(nodes[i], "memory_bytes", n, kMaxMemoryBytes)});
      for (size_t k = 0; k + 1 < m->numa_nodes.size(); ++k) {
        if (m->numa_nodes[k].node == m->numa_nodes.back().node) {
          throw BadField(n + ".node", "node " + std::to_string(m->numa_nodes.back().node) +
                                          " twice");
        }
      }
    }
  }
  if (j.contains("memory_devices") && !j["memory_devices"].is_null()) {
    const Json& devices = j["memory_devices"];
    if (!devices.is_array() || devices.size() > kMaxMemoryDevices) {
      throw BadField("machine.memory_devices", "not a list of at most " +
                                                   std::to_string(kMaxMemoryDevices) + " slots");
    }
    for (size_t i = 0; i < devices.size(); ++i) {
      const std::string d = "machine.memory_devices[" + std::to_string(i) + "]";
      MemoryDevice device;
      device.locator = TextOrNull(devices[i], "locator", d);
      device.type = TextOrNull(devices[i], "type", d);
      for (const auto& text : {std::make_pair("locator", &device.locator),
                               std::make_pair("type", &device.type)}) {
        if (text.second->size() > kMaxDeviceText) {
          throw BadField(Path(d, text.first),
                         "longer than " + std::to_string(kMaxDeviceText) + " bytes");
        }
      }
      device.speed_mts = static_cast<int>(CountOrNull(devices[i], "speed_mts", d, kMaxMts));
      device.rated_mts = static_cast<int>(CountOrNull(devices[i], "rated_mts", d, kMaxMts));
      // 0 is an empty slot; null a device of unknown size.
      const Json& bytes = Member(devices[i], "bytes", d);
      device.bytes = bytes.is_null() ? -1 : Integer(bytes, d + ".bytes", 0, kMaxDeviceBytes);
      m->memory_devices.push_back(device);
    }
    m->memory_devices_read = true;
  }
  if (j.contains("load_average_at_start") && !j["load_average_at_start"].is_null()) {
    m->load_average = Number(j["load_average_at_start"], "machine.load_average_at_start", kMaxLoad);
  }
  if (j.contains("steal_share") && !j["steal_share"].is_null()) {
    m->steal_share = Number(j["steal_share"], "machine.steal_share", 1);
  }
  if (j.contains("other_work_share") && !j["other_work_share"].is_null()) {
    m->other_share = Number(j["other_work_share"], "machine.other_work_share", 1);
  }
}

Machine MachineFromJson(const Json& j, Measured* found) {
  const std::string at = "machine";
  Machine m;
  m.cpu_model = TextOrNull(j, "cpu_model", at);
  m.cpus = static_cast<int>(CountOrNull(j, "logical_cpus", at, kMaxCpus));
  // Results saved before the field existed do not tell it.
  if (j.contains("usable_cpus")) {
    m.usable_cpus = static_cast<int>(CountOrNull(j, "usable_cpus", at, kMaxCpus));
  }
  const Json& caches = Member(j, "caches", at);
  if (!caches.is_array()) throw BadField("machine.caches", "not a list");
  if (caches.size() > kMaxCaches) {
    throw BadField("machine.caches", "more than " + std::to_string(kMaxCaches) + " caches");
  }
  for (size_t i = 0; i < caches.size(); ++i) {
    const std::string c = "machine.caches[" + std::to_string(i) + "]";
    Cache cache;
    cache.level = static_cast<int>(Integer(Member(caches[i], "level", c), c + ".level", 1,
                                           kMaxCacheLevel));
    cache.type = Text(Member(caches[i], "type", c), c + ".type");
    if (cache.type != "Data" && cache.type != "Instruction" && cache.type != "Unified") {
      throw BadField(c + ".type", "neither Data, Instruction nor Unified");
    }
    cache.bytes = Integer(Member(caches[i], "bytes", c), c + ".bytes", 1, kMaxCacheBytes);
    cache.shared_cpus = static_cast<int>(CountOrNull(caches[i], "shared_cpus", c, kMaxCpus));
    m.caches.push_back(cache);
  }
  m.cache_source = TextOrNull(j, "cache_source", at);
  m.governor = TextOrNull(j, "governor", at);
  m.thp = TextOrNull(j, "transparent_huge_pages", at);
  m.os = TextOrNull(j, "os", at);
  m.memory_bytes = CountOrNull(j, "memory_bytes", at, kMaxMemoryBytes);
  m.date = DateOrNull(j, "date", at);
  // Results saved before the field existed do not tell it.
  if (j.contains("pass_kernel") && !j["pass_kernel"].is_null()) {
    const Json& pass = j["pass_kernel"];
    const std::string p = "machine.pass_kernel";
    found->pass_kernel = Text(Member(pass, "bound", p), p + ".bound");
    if (found->pass_kernel.empty()) throw BadField(p + ".bound", "empty");
    const Json& measured = Member(pass, "measured", p);
    if (!measured.is_array() || measured.size() > kMaxPassVersions) {
      throw BadField(p + ".measured", "not a list of at most " + std::to_string(kMaxPassVersions));
    }
    for (size_t i = 0; i < measured.size(); ++i) {
      const std::string r = p + ".measured[" + std::to_string(i) + "]";
      const Json& gbps = Member(measured[i], "gbps", r);
      if (!gbps.is_number() || !(gbps.get<double>() >= 0) || gbps.get<double>() > kMaxGbps) {
        throw BadField(r + ".gbps", "not a bandwidth from 0 to " + std::to_string(kMaxGbps));
      }
      found->pass_rates.push_back({Text(Member(measured[i], "version", r), r + ".version"),
                             gbps.get<double>()});
    }
  }
  ContextFromJson(j, &m);
  if (j.contains("hypervisor") && !j["hypervisor"].is_null()) {
    const std::string h = "machine.hypervisor";
    m.hypervisor.present = Boolean(Member(j["hypervisor"], "present", h), h + ".present") ? 1 : 0;
    m.hypervisor.vendor = TextOrNull(j["hypervisor"], "vendor", h);
  }
  return m;
}

// The measured curve. The levels saved beside it are for other readers:
// they are found again from the points, by the same rules.
Hierarchy HierarchyFromJson(const Json& j) {
  const std::string at = "hierarchy";
  Hierarchy h;
  h.seconds = Number(Member(j, "measured_seconds", at), at + ".measured_seconds", kMaxSeconds);
  h.limit_bytes = CountOrNull(j, "limit_bytes", at, kMaxMemoryBytes);
  h.faults_checked = Boolean(Member(j, "major_faults_checked", at), at + ".major_faults_checked");
  h.cpus = static_cast<int>(CountOrNull(j, "cpus", at, kMaxCpus));
  // Absent from curves saved before they were counted.
  if (j.contains("other_work_share") && !j["other_work_share"].is_null()) {
    h.other_share = Number(j["other_work_share"], at + ".other_work_share", 1);
  }
  if (j.contains("steal_share") && !j["steal_share"].is_null()) {
    h.steal_share = Number(j["steal_share"], at + ".steal_share", 1);
  }
  const Json& points = Member(j, "points", at);
  if (!points.is_array() || points.empty() || points.size() > kMaxCurvePoints) {
    throw BadField(at + ".points",
                   "not a list of 1 to " + std::to_string(kMaxCurvePoints) + " points");
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string p = at + ".points[" + std::to_string(i) + "]";
    CurvePoint point;
    point.threads =
        static_cast<int>(Integer(Member(points[i], "threads", p), p + ".threads", 1, MAX_THREADS));
    point.bytes = Integer(Member(points[i], "bytes", p), p + ".bytes", 1, kMaxMemoryBytes);
    point.gbps = Number(Member(points[i], "gbps", p), p + ".gbps", kMaxGbps);
    point.discarded = Boolean(Member(points[i], "discarded", p), p + ".discarded");
    // Absent from curves saved before points were measured again.
    if (points[i].contains("remeasured")) {
      point.remeasured = Boolean(points[i]["remeasured"], p + ".remeasured");
    }
    h.points.push_back(point);
  }
  return h;
}

// The thread-count sweep: every field with its type and range; the
// saturation points saved beside it are found again from the points.
Scaling ScalingFromJson(const Json& j) {
  const std::string at = "scaling";
  Scaling s;
  s.basis = Text(Member(j, "basis", at), at + ".basis");
  s.total_bytes = CountOrNull(j, "total_bytes", at, kMaxMemoryBytes);
  s.seconds = Number(Member(j, "seconds", at), at + ".seconds", kMaxSeconds);
  s.budget_seconds = Number(Member(j, "budget_seconds", at), at + ".budget_seconds", kMaxSeconds);
  s.rounds = static_cast<int>(Integer(Member(j, "rounds", at), at + ".rounds", 0, kMaxRounds));
  s.rounds_asked = static_cast<int>(
      Integer(Member(j, "rounds_asked", at), at + ".rounds_asked", 0, kMaxRounds));
  s.pinned = Boolean(Member(j, "pinned", at), at + ".pinned");
  // Null where the system does not tell; absent where not counted.
  if (j.contains("other_work_share") && !j["other_work_share"].is_null()) {
    s.other_share = Number(j["other_work_share"], at + ".other_work_share", 1);
  }
  if (j.contains("steal_share") && !j["steal_share"].is_null()) {
    s.steal_share = Number(j["steal_share"], at + ".steal_share", 1);
  }
  const Json& counts = Member(j, "counts", at);
  if (!counts.is_array() || counts.size() > kMaxScalingCounts) {
    throw BadField(at + ".counts", "not a list of thread counts");
  }
  for (size_t i = 0; i < counts.size(); ++i) {
    s.counts.push_back(static_cast<int>(
        Integer(counts[i], at + ".counts[" + std::to_string(i) + "]", 1, kMaxCpus)));
  }
  const Json& placements = Member(j, "placements", at);
  if (!placements.is_array() || placements.empty() || placements.size() > kMaxPlacements) {
    throw BadField(at + ".placements", "not a list of 1 to " + std::to_string(kMaxPlacements) +
                                           " placements");
  }
  for (size_t i = 0; i < placements.size(); ++i) {
    const std::string p = at + ".placements[" + std::to_string(i) + "]";
    const std::string name = Text(placements[i], p);
    if (name.empty() || name.size() > kMaxPlacementName) throw BadField(p, "not a placement");
    s.placements.push_back(name);
  }
  const Json& points = Member(j, "points", at);
  if (!points.is_array() || points.empty() || points.size() > kMaxScalingPoints) {
    throw BadField(at + ".points",
                   "not a list of 1 to " + std::to_string(kMaxScalingPoints) + " points");
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string p = at + ".points[" + std::to_string(i) + "]";
    const Json& q = points[i];
    ScalingPoint point;
    point.threads = static_cast<int>(Integer(Member(q, "threads", p), p + ".threads", 1, kMaxCpus));
    point.placement = Text(Member(q, "placement", p), p + ".placement");
    if (std::find(s.placements.begin(), s.placements.end(), point.placement) ==
        s.placements.end()) {
      throw BadField(p + ".placement", "not one of the placements listed");
    }
    point.round = static_cast<int>(Integer(Member(q, "round", p), p + ".round", 0, kMaxRounds));
    point.gbps = Number(Member(q, "gbps", p), p + ".gbps", kMaxGbps);
    const Json& cpus = Member(q, "cpus", p);
    if (!cpus.is_array() || cpus.size() != static_cast<size_t>(point.threads)) {
      throw BadField(p + ".cpus", "not a list of a CPU per thread");
    }
    for (size_t k = 0; k < cpus.size(); ++k) {
      point.cpus.push_back(static_cast<int>(
          Integer(cpus[k], p + ".cpus[" + std::to_string(k) + "]", 0, kMaxCpuNumber)));
    }
    const Json& ran_on = Member(q, "ran_on", p);
    if (!ran_on.is_array() || ran_on.size() != 2 * cpus.size()) {
      throw BadField(p + ".ran_on", "not a list of two CPUs per thread");
    }
    for (size_t k = 0; k < ran_on.size(); ++k) {
      point.ran_on.push_back(ran_on[k].is_null()
                                 ? -1
                                 : static_cast<int>(Integer(
                                       ran_on[k], p + ".ran_on[" + std::to_string(k) + "]", 0,
                                       kMaxCpuNumber)));
    }
    point.moved = Boolean(Member(q, "moved", p), p + ".moved");
    s.points.push_back(point);
  }
  // Absent from sweeps saved before the pages were counted; null where the
  // system did not tell.
  if (j.contains("pages") && !j["pages"].is_null()) {
    const Json& pages = j["pages"];
    if (!pages.is_array() || pages.size() > s.placements.size()) {
      throw BadField(at + ".pages", "not a list of at most one count per placement");
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string p = at + ".pages[" + std::to_string(i) + "]";
      PlacementPages counted;
      counted.placement = Text(Member(pages[i], "placement", p), p + ".placement");
      if (std::find(s.placements.begin(), s.placements.end(), counted.placement) ==
          s.placements.end()) {
        throw BadField(p + ".placement", "not one of the placements listed");
      }
      for (const PlacementPages& before : s.pages) {
        if (before.placement == counted.placement) {
          throw BadField(p + ".placement", counted.placement + " twice");
        }
      }
      counted.pages.sampled =
          Integer(Member(pages[i], "sampled", p), p + ".sampled", 0, kMaxMemoryBytes);
      counted.pages.elsewhere = Integer(Member(pages[i], "off_node", p), p + ".off_node", 0,
                                        counted.pages.sampled);
      s.pages.push_back(counted);
    }
  }
  return s;
}

// One saved run, held to what memscale can print: times of 10 digits at
// most, a complete run of eight trials, a failure in the trial after the
// last finished one by workers of that trial, and no run without either a
// time or a failure.
Run RunFromJson(const Json& j, const std::string& at) {
  Run run{Text(Member(j, "source", at), at + ".source"),
          static_cast<int>(Integer(Member(j, "line", at), at + ".line", 1, kMaxLine)),
          {}, RunEnd::kInterrupted, 0, {}, "", ""};
  if (j.contains("date")) run.date = DateOrNull(j, "date", at);
  const Json& ms = Member(j, "ms", at);
  if (!ms.is_array()) throw BadField(at + ".ms", "not a list");
  if (ms.size() > MAX_THREADS) throw BadField(at + ".ms", "more than 8 trials");
  for (size_t i = 0; i < ms.size(); ++i) {
    run.ms.push_back(Integer(ms[i], at + ".ms[" + std::to_string(i) + "]", 0, kMaxMs));
  }
  const bool complete = Boolean(Member(j, "complete", at), at + ".complete");
  const Json& failure = Member(j, "failure", at);
  const std::string f = at + ".failure";
  if (complete) {
    if (run.ms.size() != MAX_THREADS) throw BadField(at, "a complete run without 8 trials");
    if (!failure.is_null()) throw BadField(f, "a complete run with a failure");
    run.end = RunEnd::kComplete;
  } else if (!failure.is_null()) {
    if (run.ms.size() == MAX_THREADS) throw BadField(f, "a failure after the trial with 8 workers");
    run.end = RunEnd::kFailed;
    run.failed_trial = static_cast<int>(Integer(Member(failure, "trial", f), f + ".trial",
                                                static_cast<long long>(run.ms.size()) + 1,
                                                static_cast<long long>(run.ms.size()) + 1));
    const int slot = static_cast<int>(
        Integer(Member(failure, "slot", f), f + ".slot", 0, run.failed_trial - 1));
    run.failure = Text(Member(failure, "kind", f), f + ".kind");
    if (run.failure != "creation" && run.failure != "allocation") {
      throw BadField(f + ".kind", "neither creation nor allocation");
    }
    run.failed_slots = {slot};
    // Results saved before "slots" existed name one worker.
    if (failure.contains("slots")) {
      const Json& slots = failure["slots"];
      if (!slots.is_array() || slots.empty() || slots.size() > MAX_THREADS) {
        throw BadField(f + ".slots", "not a list of 1 to 8 workers");
      }
      run.failed_slots.clear();
      for (size_t i = 0; i < slots.size(); ++i) {
        const long long lowest = i == 0 ? 0 : run.failed_slots.back() + 1;  // ascending
        run.failed_slots.push_back(static_cast<int>(Integer(
            slots[i], f + ".slots[" + std::to_string(i) + "]", lowest, run.failed_trial - 1)));
      }
      if (run.failed_slots.front() != slot) throw BadField(f + ".slot", "not the first of slots");
      if (run.failure == "creation" && run.failed_slots.size() > 1) {
        throw BadField(f + ".slots", "memscale stops at the first worker it cannot start");
      }
    }
  } else if (run.ms.empty() || run.ms.size() == MAX_THREADS) {
    throw BadField(at, run.ms.empty() ? "a run with no time and no failure"
                                      : "eight trials, yet not complete");
  }
  // Absent from results saved before an interrupt was told apart.
  if (j.contains("interrupted")) {
    run.stopped = Boolean(j["interrupted"], at + ".interrupted");
    if (run.stopped && run.end != RunEnd::kInterrupted) {
      throw BadField(at + ".interrupted", "a run that ended otherwise");
    }
  }
  return run;
}

// Builds the document from the parser's events, as the library's own
// builder does, with two differences. It refuses nesting deeper than
// kMaxDepth as it goes, so that no deep value is ever built. And it reads
// each element of the top-level "runs" list into a Run as soon as it is
// complete, and drops it: a document of many runs is never held whole
// beside its runs, and reading stays linear in time and memory.
class SavedReader : public nlohmann::json_sax<Json> {
 public:
  // room: the most runs that may still be read.
  explicit SavedReader(size_t room) : room_(room) {}

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool value) override { return Put(Json(value)); }
  bool number_integer(number_integer_t value) override { return Put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Put(Json(value)); }
  bool string(string_t& value) override { return Put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return Put(Json(std::move(value))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Malformed text, and numbers beyond what a double holds (1e400, which
    // is how NaN and infinity would come): the field where it stopped.
    const std::string at = Here();
    if (!too_deep) {
      json_error = "not valid JSON" + (at.empty() ? "" : " at " + at) + ": " + e.what();
    }
    return false;
  }

  Json root;
  std::vector<Run> runs;   // the runs read, in order
  bool too_deep = false;
  std::string json_error;  // why the text is not JSON; "" when it is
  std::string run_error;   // the first run refused, as BadField tells it; "" when none

 private:
  // Puts value where the document is now: the root, the next element of
  // the open list, or the open object's member of the last key.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];
    member = std::move(value);
    return &member;
  }
  bool Put(Json&& value) {
    Place(std::move(value));
    TakeRun();
    return true;
  }
  // How the next value is reached from the open container: "[3]", ".cpu".
  std::string Slot() const {
    if (open_.empty()) return "";
    const Json& parent = *open_.back();
    if (parent.is_array()) {
      return "[" + std::to_string(&parent == runs_list_ ? taken_ : parent.size()) + "]";
    }
    return (open_.size() > 1 ? "." : "") + key_;
  }
  // Where the next value goes, as the refusals name fields: "machine.cpu".
  std::string Here() const {
    std::string at;
    for (const std::string& name : names_) at += name;
    return at + Slot();
  }
  bool Open(Json&& container) {
    if (static_cast<int>(open_.size()) >= kMaxDepth) {
      too_deep = true;
      return false;
    }
    names_.push_back(Slot());
    const bool runs_list =
        open_.size() == 1 && root.is_object() && container.is_array() && key_ == "runs";
    open_.push_back(Place(std::move(container)));
    if (runs_list) {
      // A second "runs" replaces the first, as in the library's document.
      runs_list_ = open_.back();
      runs.clear();
      run_error.clear();
      taken_ = 0;
    }
    return true;
  }
  bool Close() {
    // The list's place in the root moves as the root grows: it is known
    // only while open.
    if (open_.back() == runs_list_) runs_list_ = nullptr;
    open_.pop_back();
    names_.pop_back();
    TakeRun();
    return true;
  }
  // An element of the runs list, once complete, is read and dropped.
  void TakeRun() {
    if (runs_list_ == nullptr || open_.size() != 2 || open_.back() != runs_list_ ||
        runs_list_->empty()) {
      return;
    }
    const size_t index = taken_++;
    Json element = std::move(runs_list_->back());
    runs_list_->erase(runs_list_->size() - 1);
    if (!run_error.empty()) return;
    if (runs.size() >= room_) {
      run_error = "runs: more than " + std::to_string(kMaxRuns) + " runs";
      return;
    }
    try {
      runs.push_back(RunFromJson(element, "runs[" + std::to_string(index) + "]"));
    } catch (const BadField& e) {
      run_error = e.what();
    }
  }

  size_t room_;
  std::vector<Json*> open_;     // the containers open now, outermost first
  std::vector<std::string> names_;  // how each is reached from its parent
  std::string key_;             // the last key read
  Json* runs_list_ = nullptr;   // the top-level "runs" list, once open
  size_t taken_ = 0;            // elements of it read so far
};

// text with indent before each of its lines.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out = indent;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// The bound version and what each version measured; null when unknown.
Json PassKernelToJson(const Measured& m) {
  if (m.pass_kernel.empty()) return nullptr;
  Json measured = Json::array();
  for (const PassRate& r : m.pass_rates) {
    measured.push_back(
        {{"version", ValidUtf8(r.version)}, {"gbps", std::round(r.gbps * kDecimals) / kDecimals}});
  }
  return {{"bound", ValidUtf8(m.pass_kernel)}, {"measured", measured}};
}

Json HypervisorToJson(const Hypervisor& h) {
  if (h.present < 0) return nullptr;
  return {{"present", h.present == 1}, {"vendor", Text(h.vendor)}};
}

double Rounded(double value) { return std::round(value * kDecimals) / kDecimals; }
// A share keeps five decimals: a thousandth of a per cent.
double Share(double value) { return std::round(value * 1e5) / 1e5; }

Json HierarchyObject(const Hierarchy& h, const std::vector<Levels>& found) {
  if (!h.measured()) return nullptr;
  Json points = Json::array();
  for (const CurvePoint& p : h.points) {
    points.push_back({{"threads", p.threads},
                      {"bytes", p.bytes},
                      {"gbps", std::round(p.gbps * kDecimals) / kDecimals},
                      {"discarded", p.discarded},
                      {"remeasured", p.remeasured}});
  }
  Json levels = Json::array();
  for (const Levels& l : found) {
    levels.push_back({{"threads", l.threads},
                      {"memory_confirmed", l.confirmed},
                      {"memory_gbps", std::round(l.memory_gbps * kDecimals) / kDecimals},
                      {"memory_from_bytes", Count(l.confirmed ? l.memory_from_bytes : 0)},
                      {"cache_gbps", Figure(l.cache_gbps > 0, l.cache_gbps)},
                      {"knee_bytes", Count(l.knee_bytes)},
                      {"largest_bytes", l.largest_bytes}});
  }
  return {{"method", "the pass memscale times, over a private array per thread, released "
                     "together; the fastest of the repetitions of each point"},
          {"measured_seconds", std::round(h.seconds * kDecimals) / kDecimals},
          {"limit_bytes", Count(h.limit_bytes)},
          {"major_faults_checked", h.faults_checked},
          {"cpus", Count(h.cpus)},
          {"other_work_share", h.other_share < 0 ? Json(nullptr) : Json(Share(h.other_share))},
          {"steal_share", h.steal_share < 0 ? Json(nullptr) : Json(Share(h.steal_share))},
          {"points", points},
          {"levels", levels}};
}


// A figure that is -1 where unknown.
Json Known(int value) {
  if (value < 0) return nullptr;
  return value;
}

Json CpuToJson(const Machine& m) {
  if (m.cpu_vendor.empty() && m.cpu_family < 0) return nullptr;
  return {{"vendor", Text(m.cpu_vendor)},
          {"family", Known(m.cpu_family)},
          {"model", Known(m.cpu_model_number)},
          {"stepping", Known(m.cpu_stepping)}};
}

Json TopologyToJson(const Machine& m) {
  if (m.sockets <= 0) return nullptr;
  return {{"sockets", m.sockets},
          {"cores_per_socket", Count(m.cores_per_socket)},
          {"threads_per_core", Count(m.threads_per_core)}};
}

Json NumaToJson(const std::vector<NumaNode>& nodes) {
  if (nodes.empty()) return nullptr;
  Json list = Json::array();
  for (const NumaNode& n : nodes) {
    list.push_back(
        {{"node", n.node}, {"cpus", Text(n.cpus)}, {"memory_bytes", Count(n.memory_bytes)}});
  }
  return list;
}

Json MemoryDevicesToJson(const Machine& m) {
  if (!m.memory_devices_read) return nullptr;
  Json list = Json::array();
  for (const MemoryDevice& d : m.memory_devices) {
    list.push_back({{"locator", Text(d.locator)},
                    {"type", Text(d.type)},
                    {"speed_mts", Count(d.speed_mts)},
                    {"rated_mts", Count(d.rated_mts)},
                    {"bytes", d.bytes < 0 ? Json(nullptr) : Json(d.bytes)}});
  }
  return list;
}

Json MachineObject(const Machine& m, const Measured& measured, const std::string& whose) {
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
          {"date", Text(m.date)},           {"pass_kernel", PassKernelToJson(measured)},
          {"hypervisor", HypervisorToJson(m.hypervisor)},
          {"memscale_version", Text(m.version)},
          {"host", Text(m.host)},
          {"system_product", Text(m.system_product)},
          {"cpu", CpuToJson(m)},
          {"topology", TopologyToJson(m)},
          {"numa_nodes", NumaToJson(m.numa_nodes)},
          {"memory_devices", MemoryDevicesToJson(m)},
          {"usable_cpu_list", Text(m.usable_cpu_list)},
          {"page_bytes", Count(m.page_bytes)},
          {"transparent_huge_pages_defrag", Text(m.thp_defrag)},
          {"load_average_at_start",
           m.load_average < 0 ? Json(nullptr) : Json(Rounded(m.load_average))},
          {"steal_share", m.steal_share < 0 ? Json(nullptr) : Json(Share(m.steal_share))},
          {"other_work_share", m.other_share < 0 ? Json(nullptr) : Json(Share(m.other_share))},
          {"whose", Text(whose)}};
}

Json RunToJson(const Run& run) {
  Json failure = nullptr;
  if (run.end == RunEnd::kFailed) {
    // "slot" is the first failed worker, as version 1 always had it;
    // "slots" names every worker of the trial that failed.
    failure = {{"trial", run.failed_trial},
               {"slot", run.failed_slots.front()},
               {"slots", run.failed_slots},
               {"kind", run.failure}};
  }
  return {{"source", ValidUtf8(run.source)},
          {"line", run.first_line},
          {"ms", run.ms},
          {"complete", run.end == RunEnd::kComplete},
          {"failure", failure},
          {"end", DescribeEnd(run)},
          {"interrupted", run.stopped},
          {"date", Text(run.date)}};
}

}  // namespace

nlohmann::ordered_json MachineToJson(const Machine& machine, const Measured& measured,
                                     const std::string& whose) {
  return MachineObject(machine, measured, whose);
}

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

// Where the arrays' pages lay, per placement; null where not told.
Json PagesObject(const Scaling& scaling) {
  if (scaling.pages.empty()) return nullptr;
  Json pages = Json::array();
  for (const PlacementPages& p : scaling.pages) {
    pages.push_back({{"placement", p.placement},
                     {"sampled", p.pages.sampled},
                     {"off_node", p.pages.elsewhere}});
  }
  return pages;
}

Json StatedPeak(const Measured& measured) {
  return measured.stated_peak_gbps > 0 ? Json(Rounded(measured.stated_peak_gbps))
                                       : Json(nullptr);
}

// How saved results name a saturation point's outcome.
const char* SaturationOutcomeName(SaturationOutcome outcome) {
  switch (outcome) {
    case SaturationOutcome::kReached:
      return "reached";
    case SaturationOutcome::kNotReached:
      return "not reached";
    case SaturationOutcome::kDisagree:
      return "rounds disagree";
    case SaturationOutcome::kOneCount:
      break;
  }
  return "one thread count";
}

Json ScalingObject(const Scaling& scaling, const std::vector<Saturation>& saturations) {
  if (!scaling.measured()) return nullptr;
  Json points = Json::array();
  for (const ScalingPoint& p : scaling.points) {
    Json ran_on = Json::array();
    for (int cpu : p.ran_on) ran_on.push_back(cpu >= 0 ? Json(cpu) : Json(nullptr));
    points.push_back({{"threads", p.threads},
                      {"placement", p.placement},
                      {"round", p.round},
                      {"gbps", Rounded(p.gbps)},
                      {"cpus", p.cpus},
                      {"ran_on", ran_on},
                      {"moved", p.moved}});
  }
  Json saturation = Json::array();
  for (const Saturation& s : saturations) {
    saturation.push_back({{"placement", s.placement},
                          {"threads", s.threads},
                          {"low", s.low},
                          {"high", s.high},
                          {"gbps", Rounded(s.gbps)},
                          {"reached", s.reached},
                          {"outcome", SaturationOutcomeName(s.outcome)},
                          {"one_thread_share", s.one_thread_share < 0
                                                   ? Json(nullptr)
                                                   : Json(Share(s.one_thread_share))}});
  }
  return {{"method", "memscale's pass, a private array per thread made where it runs, threads "
                     "pinned and released together; each point the fastest repetition of a "
                     "round, the best of the rounds"},
          {"basis", scaling.basis},
          {"total_bytes", Count(scaling.total_bytes)},
          {"seconds", Rounded(scaling.seconds)},
          {"budget_seconds", scaling.budget_seconds},
          {"rounds", scaling.rounds},
          {"rounds_asked", scaling.rounds_asked},
          {"counts", scaling.counts},
          {"placements", scaling.placements},
          {"pinned", scaling.pinned},
          {"other_work_share",
           scaling.other_share < 0 ? Json(nullptr) : Json(Share(scaling.other_share))},
          {"steal_share", scaling.steal_share < 0 ? Json(nullptr) : Json(Share(scaling.steal_share))},
          {"points", points},
          {"saturation", saturation},
          {"pages", PagesObject(scaling)}};
}

void WriteScalingJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const CurveReport& curve, const ScalingReport& scaling,
                      const std::vector<std::string>& notes, const std::string& whose) {
  Json json = {{"format", kScalingFormat},
               {"format_version", kFormatVersion},
               {"machine", MachineObject(machine, measured, whose)},
               {"hierarchy", HierarchyObject(measured.hierarchy, curve.levels)},
               {"scaling", ScalingObject(measured.scaling, scaling.saturations)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"notes", Json::array()}};
  for (const std::string& note : notes) json["notes"].push_back(ValidUtf8(note));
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
               {"scaling", ScalingObject(measured.scaling, report.scaling.saturations)},
               {"stated_peak_gbps", StatedPeak(measured)},
               {"verdict_basis", report.verdict_basis}};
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
                         {"timed_reason", ValidUtf8(verdicts[i].reason)}});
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
    out << (i == 0 ? "\n" : ",\n") << Indented(RunToJson(runs[i]).dump(2), "    ");
  }
  out << (runs.empty() ? "]," : "\n  ],") << text.substr(at + empty_runs.size()) << "\n";
}

bool ReadSavedResults(const std::string& content, std::vector<Run>* runs, Machine* machine,
                      Measured* measured, std::string* error) {
  if (content.size() > kMaxSavedBytes) {
    *error = "larger than any saved results (more than " + std::to_string(kMaxSavedBytes >> 20) +
             " MiB): not memscale-report's";
    return false;
  }
  SavedReader reader(kMaxRuns - std::min(kMaxRuns, runs->size()));
  Json::sax_parse(content, &reader);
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
  if (!curve_alone && !sweep_alone &&
      (!json.is_object() || !json.contains("format") || json["format"] != kFormat)) {
    *error = std::string("JSON, but not memscale-report's saved results (no \"format\": \"") +
             kFormat + "\")";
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
    Measured read_measured;
    *machine = MachineFromJson(Member(json, "machine", ""), &read_measured);
    // Results saved before the measurement existed, or of runs it was not
    // made for, have none.
    if (curve_alone || (json.contains("hierarchy") && !json["hierarchy"].is_null())) {
      read_measured.hierarchy = HierarchyFromJson(Member(json, "hierarchy", ""));
    }
    // Absent from results saved before bandwidth by threads was measured.
    if (sweep_alone) {
      read_measured.scaling = ScalingFromJson(Member(json, "scaling", ""));
      if (!read_measured.scaling.measured()) throw BadField("scaling.points", "empty");
    } else if (!curve_alone && json.contains("scaling") && !json["scaling"].is_null()) {
      read_measured.scaling = ScalingFromJson(json["scaling"]);
    }
    // Absent from results saved before a peak could be stated.
    if (!curve_alone && json.contains("stated_peak_gbps") && !json["stated_peak_gbps"].is_null()) {
      read_measured.stated_peak_gbps =
          Number(json["stated_peak_gbps"], "stated_peak_gbps", kMaxGbps);
      if (read_measured.stated_peak_gbps <= 0) {
        throw BadField("stated_peak_gbps", "not above 0");
      }
    }
    *measured = read_measured;
    // A curve or a sweep saved alone has no runs.
    if (curve_alone || sweep_alone) return true;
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
