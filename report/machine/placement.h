// Where the threads of the thread-count sweep go, and how many of them a
// sweep measures (placement.cpp): from where each CPU sits, as
// machine.h's readers tell it. Part of machine/'s offer, beside machine.h.
#ifndef MEMSCALE_REPORT_MACHINE_PLACEMENT_H
#define MEMSCALE_REPORT_MACHINE_PLACEMENT_H

#include <string>
#include <vector>

#include "machine/machine.h"

// spread: one thread per physical core, taken round-robin over sockets,
// then the NUMA nodes within them, then their last-level caches' domains
// (an EPYC's CCDs), SMT siblings only once every core has a thread.
// compact: one domain's cores, then their siblings, then the next domain's
// of the same node, node by node.
enum class Placement { kSpread, kCompact };
std::string PlacementName(Placement placement);
// The CPUs of places in the order threads take them.
std::vector<int> PlacementOrder(const std::vector<CpuPlace>& places, Placement placement);
// The most thread counts one sweep measures.
constexpr int kMostScalingCounts = 24;
// The thread counts to measure over places: 1 to 4, then steps of about
// sqrt(2), and always the cores of one NUMA node, of one socket, all
// physical cores and every usable CPU; ascending, at most
// kMostScalingCounts.
std::vector<int> ScalingCounts(const std::vector<CpuPlace>& places);

#endif  // MEMSCALE_REPORT_MACHINE_PLACEMENT_H
