// The machine in words: its one-line description and the context that may
// explain a difference between sets of runs.
#include <cstdio>
#include <string>
#include <vector>

#include "output/output.h"
#include "text/text.h"

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;

}  // namespace

// Brief keeps the CPU, the last-level cache, the system, hypervisor, memory and date; full adds
// the other caches, governor, huge pages and pass kernel. Fields of free text go through Shortened
// with kFieldLimit, so that one long field cannot crowd out the rest.
std::string DescribeMachine(const Machine& m, const Measured& measured, Detail detail) {
  const bool full = detail == Detail::kFull;
  std::string text =
      m.cpu_model.empty() ? "CPU model unknown" : Shortened(m.cpu_model, kFieldLimit);
  text += m.cpus > 0 ? ", " + LogicalCpus(m.cpus) : ", CPUs unknown";
  // Said only when the runs had fewer CPUs than the machine: 4 of 8 is told, 8 of 8 or an unknown
  // count is not.
  if (m.usable_cpus > 0 && m.usable_cpus < m.cpus) {
    text += " (the runs could use " + std::to_string(m.usable_cpus) + ")";
  }
  const Cache* last_level = LastLevelCache(m);
  // A brief line needs a known last level: caches listed without one count as unknown there.
  if (!m.caches.empty() && (full || last_level != nullptr)) {
    text += std::string(full ? ", caches" : ", last-level cache") + " from " +
            Shortened(m.cache_source, kFieldLimit) + ":";
    for (const Cache& c : m.caches) {
      // Compares addresses, not contents, so last_level must point into m.caches itself, not at a
      // copy.
      if (!full && &c != last_level) continue;
      // Data and instruction caches get a letter, as in L1d and L1i; other types go without, as in
      // L3.
      text += " L" + std::to_string(c.level) +
              (c.type == "Data" ? "d" : c.type == "Instruction" ? "i" : "") + " " + WholeSizeText(c.bytes);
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
  // Only 1 counts as present; other values add no words.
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


// "context: host ..., ...": what else is known that may explain a
// difference between sets of runs.
std::string ContextNote(const Machine& m) {
  // Parts are gathered first and joined at the end, so any of them can be absent without leaving a
  // stray comma; with none at all the note is empty.
  std::vector<std::string> parts;
  if (!m.host.empty()) parts.push_back("host " + Shortened(m.host, kFieldLimit));
  if (!m.system_product.empty()) {
    parts.push_back("system " + Shortened(m.system_product, kFieldLimit));
  }
  // Negative means not told, while 0 is a real value, such as stepping 0. One known field is
  // enough for this part.
  if (!m.cpu_vendor.empty() || m.cpu_family >= 0 || m.cpu_model_number >= 0 ||
      m.cpu_stepping >= 0) {
    // Each field as told; what is not told is said to be unknown.
    const auto field = [](const char* name, int value) {
      return std::string(" ") + name + (value >= 0 ? " " + std::to_string(value) : " unknown");
    };
    // With only family 6 known, this part reads "CPU vendor unknown family 6 model unknown
    // stepping unknown".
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
    // Known counts build up the text, as in 1 socket x 8 cores x 2 threads; missing ones are
    // gathered and named after it.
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
    // At most two names can be here, so front and back cover them all.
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
      // Formatted even when the size is not known; the test further down then picks the words
      // instead of 0.0 GiB.
      snprintf(memory, sizeof memory, "%.1f GiB", m.numa_nodes[i].memory_bytes / kGiB);
      nodes += (i == 0 ? "" : ", ") + std::to_string(m.numa_nodes[i].node) + ": CPUs " +
               (m.numa_nodes[i].cpus.empty() ? "unknown"
                                             : Shortened(m.numa_nodes[i].cpus, kFieldLimit)) +
               ", " + (m.numa_nodes[i].memory_bytes > 0 ? memory : "memory unknown");
    }
    parts.push_back(nodes + ")");
  }
  // Read but empty says none listed; not read says nothing, so the two cases stay distinct.
  if (m.memory_devices_read) {
    const std::string devices = DescribeMemoryDevices(m.memory_devices);
    parts.push_back("memory devices (SMBIOS): " +
                    (devices.empty() ? std::string("none listed")
                                     : Shortened(devices, kFieldLimit)));
  }
  if (!m.usable_cpu_list.empty()) {
    parts.push_back("the runs could use CPUs " + Shortened(m.usable_cpu_list, kFieldLimit));
  }
  if (m.page_bytes > 0) parts.push_back("pages of " + WholeSizeText(m.page_bytes));
  if (!m.thp_defrag.empty()) {
    parts.push_back("huge-page defrag " + Shortened(m.thp_defrag, kFieldLimit));
  }
  // A load of 0 is a real figure, so only a negative one means not told; the two shares below
  // follow the same rule.
  if (m.load_average >= 0) {
    char load[48];
    snprintf(load, sizeof load, "load average %.2f at the start", m.load_average);
    parts.push_back(load);
  }
  if (m.steal_share >= 0) {
    char steal[48];
    // The share is a fraction: 0.023 prints as 2.3 %.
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
