// One machine described for the fleet: who it is, and what its system told
// that may explain a difference.
#include <algorithm>
#include <map>

#include "fleet/fleet.h"
#include "judge/judge.h"
#include "text/text.h"

namespace {

// The model name as the identity holds it: runs of blanks folded into one,
// none at either end, cut to kFleetModelLimit characters.
std::string ModelOf(const std::string& told) {
  std::string folded;
  for (char c : told) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && (folded.empty() || folded.back() == ' ')) continue;
    folded += blank ? ' ' : c;
  }
  if (!folded.empty() && folded.back() == ' ') folded.pop_back();
  size_t at = 0;
  for (size_t shown = 0; at < folded.size() && shown < kFleetModelLimit; ++shown) {
    const unsigned char c = static_cast<unsigned char>(folded[at]);
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    at += std::min(length, folded.size() - at);
  }
  return folded.substr(0, at);
}

FleetIdentity IdentityOf(const Machine& m) {
  FleetIdentity id;
  id.told = true;
  id.cpu_model = ModelOf(m.cpu_model);
  id.cpu_family = m.cpu_family;
  id.cpu_model_number = m.cpu_model_number;
  id.cpu_stepping = m.cpu_stepping;
  id.sockets = m.sockets;
  id.cores_per_socket = m.cores_per_socket;
  id.threads_per_core = m.threads_per_core;
  id.cpus = m.cpus;
  id.numa_nodes = m.numa_nodes.size();
  id.slots_read = m.memory_devices_read;
  id.slots = m.memory_devices.size();
  return id;
}

// The identity in words.
std::string Signature(const FleetIdentity& id) {
  std::string s = id.cpu_model.empty() ? "processor not told" : id.cpu_model;
  if (id.cpu_family >= 0) {
    s += " (family " + std::to_string(id.cpu_family) + " model " +
         std::to_string(id.cpu_model_number) + " stepping " + std::to_string(id.cpu_stepping) + ")";
  }
  if (id.sockets > 0) {
    s += ", " + std::to_string(id.sockets) + " x " + std::to_string(id.cores_per_socket) + " x " +
         std::to_string(id.threads_per_core);
    // The CPUs online where they are not the topology's product (some
    // offline, or a system that tells them apart): they part machines, so
    // the signature a saved fleet keeps parts them too.
    if (id.cpus > 0 && id.cpus != id.sockets * id.cores_per_socket * id.threads_per_core) {
      s += " (" + std::to_string(id.cpus) + " CPUs online)";
    }
  } else {
    s += ", " + std::to_string(id.cpus) + " CPUs";
  }
  if (id.numa_nodes > 0) {
    s += ", " + std::to_string(id.numa_nodes) + (id.numa_nodes == 1 ? " NUMA node" : " NUMA nodes");
  }
  if (id.slots_read) s += ", " + std::to_string(id.slots) + " memory slots";
  return s;
}

// The modules' kind, speed and size where the populated slots agree on
// them, else each kind listed: "DDR5-4800, 32 GiB".
std::string Modules(const std::vector<MemoryDevice>& devices) {
  std::map<std::string, int> kinds;
  for (const MemoryDevice& d : devices) {
    if (d.bytes == 0) continue;
    std::string kind = d.type.empty() ? "type not told" : d.type;
    kind += d.speed_mts > 0 ? "-" + std::to_string(d.speed_mts) : ", speed not told";
    kind += d.bytes > 0 ? ", " + MemoryText(d.bytes) : ", size not told";
    ++kinds[kind];
  }
  std::string text;
  for (const auto& k : kinds) {
    text += (text.empty() ? "" : "; ") +
            (kinds.size() > 1 ? std::to_string(k.second) + " x " : "") + k.first;
  }
  return text;
}

}  // namespace

FleetMachine DescribeForFleet(const std::string& file, const Machine& machine) {
  FleetMachine f;
  f.file = file;
  f.host = machine.host;
  f.identity = IdentityOf(machine);
  f.signature = Signature(f.identity);
  FleetContext& c = f.context;
  if (machine.memory_devices_read && !machine.memory_devices.empty()) {
    c.slots_populated = 0;
    for (const MemoryDevice& d : machine.memory_devices) c.slots_populated += d.bytes != 0;
    c.slots = static_cast<int>(machine.memory_devices.size());
    c.modules = Modules(machine.memory_devices);
    const DevicesPeak peak = PeakOfDevices(machine);
    c.below_rated = peak.below_rated;
    if (peak.channels_named) c.channels_uneven = peak.uneven ? 1 : 0;
  }
  c.memory_bytes = machine.memory_bytes;
  c.thp = machine.thp;
  c.kernel = machine.os;
  c.governor = machine.governor;
  return f;
}
