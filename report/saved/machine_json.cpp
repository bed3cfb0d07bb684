// The machine in saved results: written with every field, null where
// unknown, and read back with each field's type and range; fields added
// since the format began may be absent.
#include <utility>

#include "saved/saved.h"
#include "saved/types.h"
#include "text/text.h"

namespace saved {

namespace {

// The largest cache instance a machine may report.
constexpr long long kMaxCacheBytes = 1LL << 40;
// The most cache levels and entries a machine may describe.
constexpr long long kMaxCacheLevel = 8;
constexpr size_t kMaxCaches = 64;
// The most pass versions a machine may have measured.
constexpr size_t kMaxPassVersions = 8;
// The largest CPUID family, model or stepping (they fit in a byte), the most
// NUMA nodes, and the highest load average a machine may report.
constexpr long long kMaxCpuField = 0x1FF;
constexpr size_t kMaxNumaNodes = 1024;
// Last-level caches: one a core at most, on machines of up to a million CPUs
// no more than one a CPU; far more than any has.
constexpr size_t kMaxLlcDomains = 1 << 16;
constexpr double kMaxLoad = 1e6;
// Memory slots: far beyond any board's, and speeds as SMBIOS's 31-bit
// fields can hold them; a slot's or type's name as written, each byte of
// the locator made valid UTF-8 (at most 3 bytes each).
constexpr size_t kMaxMemoryDevices = 4096;
// This is 2,147,483,647, also the largest 32-bit int, so the casts of both speeds to int in
// ContextFromJson keep their value.
constexpr long long kMaxMts = 0x7FFFFFFF;
constexpr size_t kMaxDeviceText = 3 * kMaxLocatorBytes;
// The smallest memory page there is: 1 KiB (the usual is 4 KiB).
constexpr long long kLeastPageBytes = 1024;

// The bound version and what each version measured; null when unknown.
Json PassKernelToJson(const Measured& m) {
  // An empty name means the version is unknown, and any rates are then left out with it. The
  // reader refuses an empty "bound", so null is the one way to save this state.
  if (m.pass_kernel.empty()) return nullptr;
  Json measured = Json::array();
  for (const PassRate& r : m.pass_rates) {
    measured.push_back(
        {{"version", ValidUtf8(r.version)}, {"gbps", Rounded(r.gbps)}});
  }
  return {{"bound", ValidUtf8(m.pass_kernel)}, {"measured", measured}};
}

// present has three states: negative is unknown and saved as null, 1 is saved as true, and 0 as
// false. MachineFromJson turns true and false back into 1 and 0.
Json HypervisorToJson(const Hypervisor& h) {
  if (h.present < 0) return nullptr;
  return {{"present", h.present == 1}, {"vendor", Text(h.vendor)}};
}

// Null only when both vendor and family are unknown. If either is known the object is written,
// with the other fields judged one by one; a known model or stepping alone does not bring it
// about.
Json CpuToJson(const Machine& m) {
  if (m.cpu_vendor.empty() && m.cpu_family < 0) return nullptr;
  return {{"vendor", Text(m.cpu_vendor)},
          {"family", Known(m.cpu_family)},
          {"model", Known(m.cpu_model_number)},
          {"stepping", Known(m.cpu_stepping)}};
}

// The socket count decides for all three: without it the cores and threads are not saved, even if
// known. The reader in turn demands at least 1 socket but accepts null for the other two.
Json TopologyToJson(const Machine& m) {
  if (m.sockets <= 0) return nullptr;
  return {{"sockets", m.sockets},
          {"cores_per_socket", Count(m.cores_per_socket)},
          {"threads_per_core", Count(m.threads_per_core)}};
}

// An empty vector is saved as null, not as []. The reader accepts either, and both leave the
// machine without nodes.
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
  // The flag decides, not the length of the list: slots that were read and found to be none give
  // [], slots that could not be read give null. Within a slot a negative size becomes null, while
  // 0 is kept as a number, so the two stay apart when read back.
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

// The context fields, each absent from results saved before it existed.
void ContextFromJson(const Json& j, Machine* m) {
  const std::string at = "machine";
  m->version = TextOrAbsent(j, "memscale_version", at);
  m->host = TextOrAbsent(j, "host", at);
  m->system_product = TextOrAbsent(j, "system_product", at);
  m->usable_cpu_list = TextOrAbsent(j, "usable_cpu_list", at);
  if (!m->usable_cpu_list.empty()) {
    // A negative count marks text that is no CPU list. For "0-3,6" the count is 5: four from the
    // range and one alone.
    const long long listed = CpuListCount(m->usable_cpu_list);
    if (listed < 0) throw BadField("machine.usable_cpu_list", "not a list of CPUs: \"0-3,6\"");
    // The comparison is made only where a count was saved; 0 means unknown. With the list "0-3,6"
    // and usable_cpus 4 the result is refused, since the two fields contradict each other.
    if (m->usable_cpus > 0 && listed != m->usable_cpus) {
      throw BadField("machine.usable_cpu_list", "names " + std::to_string(listed) +
                                                    " CPUs, but usable_cpus is " +
                                                    std::to_string(m->usable_cpus));
    }
  }
  m->thp_defrag = TextOrAbsent(j, "transparent_huge_pages_defrag", at);
  if (j.contains("page_bytes")) {
    m->page_bytes = CountOrNull(j, "page_bytes", at, kMaxCacheBytes);
    // 0 stands for an unknown size and passes. A power of two has a single bit set, so clearing
    // its lowest bit leaves 0: 4096 & 4095 is 0, but 6144 & 6143 is 4096 and is refused. 512 is a
    // power of two yet below the least page, so it is refused as well.
    if (m->page_bytes != 0 && (m->page_bytes < kLeastPageBytes ||
                               (m->page_bytes & (m->page_bytes - 1)) != 0)) {
      throw BadField("machine.page_bytes", "not a power of two of at least " +
                                               std::to_string(kLeastPageBytes));
    }
  }
  // Absent and null are treated alike here and for the topology, the nodes, the slots and the load
  // average: the fields keep their defaults, which stand for unknown.
  if (j.contains("cpu") && !j["cpu"].is_null()) {
    const std::string c = "machine.cpu";
    m->cpu_vendor = TextOrNull(j["cpu"], "vendor", c);
    m->cpu_family = KnownOrAbsent(j["cpu"], "family", c, kMaxCpuField);
    m->cpu_model_number = KnownOrAbsent(j["cpu"], "model", c, kMaxCpuField);
    m->cpu_stepping = KnownOrAbsent(j["cpu"], "stepping", c, kMaxCpuField);
  }
  if (j.contains("topology") && !j["topology"].is_null()) {
    const std::string t = "machine.topology";
    // Starts at 1 because 0 or less is how a Machine says that its topology is unknown, and the
    // writer then saves null for the whole object.
    m->sockets = static_cast<int>(Integer(Member(j["topology"], "sockets", t), t + ".sockets", 1,
                                          kMaxCpus));
    m->cores_per_socket =
        static_cast<int>(CountOrNull(j["topology"], "cores_per_socket", t, kMaxCpus));
    m->threads_per_core =
        static_cast<int>(CountOrNull(j["topology"], "threads_per_core", t, kMaxCpus));
  }
  if (j.contains("numa_nodes") && !j["numa_nodes"].is_null()) {
    const Json& nodes = j["numa_nodes"];
    // Called for its checks alone; nodes already refers to the list. The length is checked before
    // the loop, which also bounds the comparisons of the duplicate search below.
    ListOf(nodes, "machine.numa_nodes", 0, kMaxNumaNodes, "nodes");
    for (size_t i = 0; i < nodes.size(); ++i) {
      const std::string n = "machine.numa_nodes[" + std::to_string(i) + "]";
      // The values must stand in the order of NumaNode's members. Values in braces are evaluated
      // from left to right, so with several bad fields the first in this order is the one
      // reported.
      m->numa_nodes.push_back(
          {static_cast<int>(Integer(Member(nodes[i], "node", n), n + ".node", 0, kMaxNumaNodes)),
           TextOrNull(nodes[i], "cpus", n),
           CountOrNull(nodes[i], "memory_bytes", n, kMaxMemoryBytes)});
      // The new node is already in the vector, so the search stops one short of the end or it
      // would match itself. For the nodes 0, 1, 0 the third entry meets the first and is refused.
      // Writing k + 1 < size avoids a subtraction on an unsigned size.
      for (size_t k = 0; k + 1 < m->numa_nodes.size(); ++k) {
        if (m->numa_nodes[k].node == m->numa_nodes.back().node) {
          throw BadField(n + ".node", "node " + std::to_string(m->numa_nodes.back().node) +
                                          " twice");
        }
      }
    }
  }
  // Null is not skipped here as it is for the other lists: MachineObject leaves this key out when
  // there are no domains and does not write null.
  if (j.contains("llc_domains")) {
    const Json& domains = j["llc_domains"];
    ListOf(domains, "machine.llc_domains", 0, kMaxLlcDomains, "domains");
    for (size_t i = 0; i < domains.size(); ++i) {
      const std::string d = "machine.llc_domains[" + std::to_string(i) + "]";
      const std::string list = Text(domains[i], d);
      // Refuses an empty list (0) as well as a malformed one (negative): a domain has at least one
      // CPU. The text is kept as written and not expanded, so it is saved again in the same form.
      if (CpuListCount(list) <= 0) throw BadField(d, "not a list of CPUs");
      m->llc_domains.push_back(list);
    }
  }
  if (j.contains("memory_devices") && !j["memory_devices"].is_null()) {
    const Json& devices = j["memory_devices"];
    ListOf(devices, "machine.memory_devices", 0, kMaxMemoryDevices, "slots");
    for (size_t i = 0; i < devices.size(); ++i) {
      const std::string d = "machine.memory_devices[" + std::to_string(i) + "]";
      MemoryDevice device;
      device.locator = TextOrNull(devices[i], "locator", d);
      device.type = TextOrNull(devices[i], "type", d);
      // Each pair joins a key to a pointer into device, so both texts pass the same check and the
      // error names the right one. The length counts bytes, not characters.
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
    // Set even when the list was empty, so that such a machine is saved again with [] and not with
    // null.
    m->memory_devices_read = true;
  }
  if (j.contains("load_average_at_start") && !j["load_average_at_start"].is_null()) {
    // An absent or null load average leaves the default. The writer takes a negative value as
    // unknown, so 0 remains a real load.
    m->load_average = Number(j["load_average_at_start"], "machine.load_average_at_start", kMaxLoad);
  }
  m->steal_share = ShareOrAbsent(j, "steal_share", at);
  m->other_share = ShareOrAbsent(j, "other_work_share", at);
}

}  // namespace

// From measured only the pass kernel and its rates are taken. The value of whose is written for
// readers of the file; MachineFromJson does not read it back. A field added here needs its
// counterpart there or in ContextFromJson, and a contains test if older results are still to be
// read.
Json MachineObject(const Machine& m, const Measured& measured, const std::string& whose) {
  Json caches = Json::array();
  // The type is written as it is, so it must be one of the three spellings that MachineFromJson
  // accepts: Data, Instruction or Unified.
  for (const Cache& c : m.caches) {
    caches.push_back({{"level", c.level}, {"type", c.type}, {"bytes", c.bytes},
                      {"shared_cpus", Count(c.shared_cpus)}});
  }
  Json machine = {{"cpu_model", Text(m.cpu_model)}, {"logical_cpus", Count(m.cpus)},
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
          {"steal_share", ShareOrNull(m.steal_share)},
          {"other_work_share", ShareOrNull(m.other_share)},
          {"whose", Text(whose)}};
  // Only where told: results saved before, and guests that tell none,
  // keep their bytes.
  if (!m.llc_domains.empty()) machine["llc_domains"] = m.llc_domains;
  return machine;
}

// found receives the pass kernel and is untouched if that is absent or null. Rates are appended,
// so it should come in without any. It is filled before the later fields are checked, so after an
// exception it may hold part of a refused result.
Machine MachineFromJson(const Json& j, Measured* found) {
  const std::string at = "machine";
  Machine m;
  m.cpu_model = TextOrNull(j, "cpu_model", at);
  m.cpus = static_cast<int>(CountOrNull(j, "logical_cpus", at, kMaxCpus));
  // Results saved before the field existed do not tell it.
  if (j.contains("usable_cpus")) {
    m.usable_cpus = static_cast<int>(CountOrNull(j, "usable_cpus", at, kMaxCpus));
  }
  // The list must be there, though it may be empty. Its length is checked before any entry is
  // read.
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
    // Compared exactly, with case: "data" is refused.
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
    // An empty name would mean "unknown" once in memory, and its measured rates would be lost at
    // the next save, so it is refused.
    if (found->pass_kernel.empty()) throw BadField(p + ".bound", "empty");
    const Json& measured = Member(pass, "measured", p);
    ListOf(measured, p + ".measured", 0, kMaxPassVersions, "versions");
    for (size_t i = 0; i < measured.size(); ++i) {
      const std::string r = p + ".measured[" + std::to_string(i) + "]";
      const Json& gbps = Member(measured[i], "gbps", r);
      // is_number comes first because get<double> throws the library's own exception on a text or
      // a list, which would not name the field. A rate of 0 is accepted, and the negated
      // comparison also catches NaN.
      if (!gbps.is_number() || !(gbps.get<double>() >= 0) || gbps.get<double>() > kMaxGbps) {
        throw BadField(r + ".gbps", "not a bandwidth from 0 to " + std::to_string(kMaxGbps));
      }
      found->pass_rates.push_back({Text(Member(measured[i], "version", r), r + ".version"),
                             gbps.get<double>()});
    }
  }
  // Must follow the reading of usable_cpus above; otherwise the check of the CPU list against it
  // would be skipped or made against a default.
  ContextFromJson(j, &m);
  if (j.contains("hypervisor") && !j["hypervisor"].is_null()) {
    const std::string h = "machine.hypervisor";
    // Only a saved object settles this to 1 or 0; without one, present keeps its default. The
    // vendor may be null even where a hypervisor is present.
    m.hypervisor.present = Boolean(Member(j["hypervisor"], "present", h), h + ".present") ? 1 : 0;
    m.hypervisor.vendor = TextOrNull(j["hypervisor"], "vendor", h);
  }
  return m;
}

}  // namespace saved

// The entry point outside the namespace. It adds nothing to the object, so changes to the format
// belong in MachineObject.
nlohmann::ordered_json MachineToJson(const Machine& machine, const Measured& measured,
                                     const std::string& whose) {
  return saved::MachineObject(machine, measured, whose);
}

// Gives the machine in memory the precision it will have once saved, so that what is computed or
// shown from it agrees with what a later reader finds. These are the three fields of Machine that
// MachineObject writes with less precision; another such field needs a line here.
void MachineAsSaved(Machine* machine) {
  // Negative values mean unknown and are left alone, here and for both shares, so that they are
  // still saved as null.
  if (machine->load_average >= 0) machine->load_average = saved::Rounded(machine->load_average);
  if (machine->steal_share >= 0) machine->steal_share = saved::SavedShare(machine->steal_share);
  if (machine->other_share >= 0) machine->other_share = saved::SavedShare(machine->other_share);
}
