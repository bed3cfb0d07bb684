// What the thread sweep's tests share: machines told as Linux's sysfs
// tells them (or made in memory), synthetic rounds of a sweep, memscale's
// trials as rows, and this process's usable CPUs. Included by the tests of
// placement (tests/machine/), saturation (tests/judge/), the sweep's words
// and chart (tests/output/) and the real sweep (tests/measure/), which
// make one program, scaling_test.
#ifndef MEMSCALE_TESTS_SCALING_PARTS_H
#define MEMSCALE_TESTS_SCALING_PARTS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/read.h"
#include "measure/measure.h"
#include "runs/runs.h"

namespace scaling_parts {

constexpr long long kMiB = 1 << 20;
// A sweep no interrupt ends.
inline const std::function<bool()> kNever = [] { return false; };

// A machine as sysfs tells it: each CPU's package and core (-1: no
// topology files), and each NUMA node's CPU list (none: no node folder).
struct Topology {
  std::vector<std::pair<int, int>> package_core;  // by CPU number
  std::vector<std::string> nodes;
  std::vector<std::string> llcs;  // each last-level cache's CPU list (none: not told)
};

// Linux's numbering of a server: the first thread of every core, socket by
// socket, then their siblings in the same order; nodes split each socket.
inline Topology Server(int sockets, int cores, int threads, int nodes_per_socket) {
  Topology t;
  for (int thread = 0; thread < threads; ++thread) {
    for (int s = 0; s < sockets; ++s) {
      for (int c = 0; c < cores; ++c) t.package_core.push_back({s, c});
    }
  }
  const int per_node = cores / nodes_per_socket;
  for (int s = 0; s < sockets; ++s) {
    for (int n = 0; n < nodes_per_socket; ++n) {
      std::string list;
      for (int thread = 0; thread < threads; ++thread) {
        const int first = thread * sockets * cores + s * cores + n * per_node;
        list += (list.empty() ? "" : ",") + std::to_string(first) + "-" +
                std::to_string(first + per_node - 1);
      }
      t.nodes.push_back(list);
    }
  }
  return t;
}

// A server of chiplets: each socket's cores in nodes, each node's in
// last-level-cache domains (an EPYC's CCDs, or one per sub-NUMA cluster),
// numbered as Server numbers them.
inline Topology Chiplets(int sockets, int nodes_per_socket, int domains_per_node,
                         int cores_per_domain, int threads) {
  const int cores = nodes_per_socket * domains_per_node * cores_per_domain;
  Topology t = Server(sockets, cores, threads, nodes_per_socket);
  for (int s = 0; s < sockets; ++s) {
    for (int d = 0; d < nodes_per_socket * domains_per_node; ++d) {
      std::string list;
      for (int thread = 0; thread < threads; ++thread) {
        const int first = thread * sockets * cores + s * cores + d * cores_per_domain;
        list += (list.empty() ? "" : ",") + std::to_string(first) + "-" +
                std::to_string(first + cores_per_domain - 1);
      }
      t.llcs.push_back(list);
    }
  }
  return t;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text << "\n";
}

// The places of cpus as read from t written out as a sysfs tree.
inline std::vector<CpuPlace> PlacesOf(const Topology& t, const std::vector<int>& cpus) {
  // A folder of this process's own: ctest runs cases side by side.
  std::string root;
  for (std::random_device random;;) {
    root = (std::filesystem::temp_directory_path() / ("memscale-sysfs-" + std::to_string(random())))
               .string();
    if (std::filesystem::create_directory(root)) break;
  }
  for (size_t cpu = 0; cpu < t.package_core.size(); ++cpu) {
    if (t.package_core[cpu].first < 0) continue;
    const std::string dir = root + "/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology";
    WriteText(dir + "/physical_package_id", std::to_string(t.package_core[cpu].first));
    WriteText(dir + "/core_id", std::to_string(t.package_core[cpu].second));
  }
  if (!t.nodes.empty()) {
    WriteText(root + "/devices/system/node/online", "0-" + std::to_string(t.nodes.size() - 1));
  }
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    WriteText(root + "/devices/system/node/node" + std::to_string(n) + "/cpulist", t.nodes[n]);
  }
  // Each CPU's caches: a private L2 below its domain's L3, and an
  // instruction cache that takes no part.
  for (const std::string& llc : t.llcs) {
    for (int cpu : CpuListCpus(llc)) {
      const std::string cache = root + "/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache";
      WriteText(cache + "/index0/level", "1");
      WriteText(cache + "/index0/type", "Instruction");
      WriteText(cache + "/index0/shared_cpu_list", "0-4095");
      WriteText(cache + "/index1/level", "2");
      WriteText(cache + "/index1/type", "Unified");
      WriteText(cache + "/index1/shared_cpu_list", std::to_string(cpu));
      WriteText(cache + "/index2/level", "3");
      WriteText(cache + "/index2/type", "Unified");
      WriteText(cache + "/index2/shared_cpu_list", llc);
    }
  }
  const std::vector<CpuPlace> places = ReadCpuPlaces(root, cpus);
  std::filesystem::remove_all(root);
  return places;
}

// The same places made in memory, for the rules on counts over machines of
// thousands of CPUs: a file tree of them is slow to write, under Wine most
// of all, and its reading is tested above.
inline std::vector<CpuPlace> PlacesInMemory(const Topology& t, const std::vector<int>& cpus) {
  std::vector<int> node_of(t.package_core.size(), -1);
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    for (int cpu : CpuListCpus(t.nodes[n])) node_of[cpu] = static_cast<int>(n);
  }
  std::vector<int> llc_of(t.package_core.size(), -1);
  for (const std::string& llc : t.llcs) {
    const std::vector<int> sharing = CpuListCpus(llc);
    for (int cpu : sharing) llc_of[cpu] = *std::min_element(sharing.begin(), sharing.end());
  }
  std::vector<CpuPlace> places;
  for (int cpu : cpus) {
    places.push_back(
        {cpu, t.package_core[cpu].first, t.package_core[cpu].second, node_of[cpu], llc_of[cpu]});
  }
  return places;
}

inline std::vector<int> Range(int first, int last) {
  std::vector<int> cpus;
  for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  return cpus;
}

inline std::vector<int> Concat(std::vector<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Rounds of one placement: gbps[round][k] at counts[k].
inline Scaling Rounds(const std::vector<int>& counts, const std::vector<std::vector<double>>& gbps,
               const std::string& placement = "spread") {
  Scaling s;
  s.counts = counts;
  s.placements = {placement};
  s.rounds = static_cast<int>(gbps.size());
  for (size_t r = 0; r < gbps.size(); ++r) {
    for (size_t k = 0; k < counts.size(); ++k) {
      ScalingPoint p;
      p.threads = counts[k];
      p.placement = placement;
      p.round = static_cast<int>(r);
      p.gbps = gbps[r][k];
      s.points.push_back(p);
    }
  }
  return s;
}

inline std::vector<std::vector<double>> Repeated(const std::vector<double>& curve, int rounds) {
  return std::vector<std::vector<double>>(rounds, curve);
}

// A trial of memscale as the runs chart sees it: best and slowest, and
// what it timed.
struct MarkedTrial {
  Row row;
  Timed timed;
};
inline MarkedTrial Trial(int n, double best, double worst, Timed timed) {
  Row r{};
  r.n = n;
  r.gbps_best = best;
  r.best_resolved = true;
  r.gbps_worst = worst;
  r.worst_resolved = true;
  return {r, timed};
}
inline std::vector<Row> RowsOf(const std::vector<MarkedTrial>& trials) {
  std::vector<Row> rows;
  for (const MarkedTrial& t : trials) rows.push_back(t.row);
  return rows;
}
inline std::vector<Verdict> VerdictsOf(const std::vector<MarkedTrial>& trials) {
  std::vector<Verdict> verdicts;
  for (const MarkedTrial& t : trials) {
    Verdict v;
    v.timed = t.timed;
    verdicts.push_back(v);
  }
  return verdicts;
}

// The CPUs this process may use, as the sweep would place threads on them.
inline std::vector<int> Usable() {
  std::vector<int> cpus = UsableCpus();
  EXPECT_FALSE(cpus.empty());
  return cpus;
}

// A desktop: 4 cores with 2 threads each, siblings numbered side by side.
inline Topology Desktop() {
  Topology t;
  for (int cpu = 0; cpu < 8; ++cpu) t.package_core.push_back({0, cpu / 2});
  return t;
}

// The thread counts of the synthetic sweeps.
inline const std::vector<int> kCounts = {1, 2, 4, 8, 16};

}  // namespace scaling_parts

#endif  // MEMSCALE_TESTS_SCALING_PARTS_H
