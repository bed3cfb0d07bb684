// Many machines' saved results side by side: each summed up in the figures
// a fleet compares and what its system told (summary.cpp); its figures,
// the machines grouped by what should make them alike, each group's median
// and spread, the machines clearly below it, and for each what its context
// tells differently from its group's majority (judge.cpp); and the fleet
// in words, as a table and CSV (fleet_output.cpp), as JSON
// (fleet_json.cpp) and as a chart (fleet_plot.cpp). Includes runs/,
// machine/, measure/, judge/, output/ and text/.
#ifndef MEMSCALE_REPORT_FLEET_H
#define MEMSCALE_REPORT_FLEET_H

#include <ostream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "output/output.h"
#include "runs/runs.h"

// ---- one machine, described (summary.cpp) ----

// Where a machine's figure comes from.
enum class FleetSource {
  kNone,     // the file holds no bandwidth a fleet compares
  kPlateau,  // the thread sweep's plateau (or its highest, where not reached)
  kTrials,   // memscale's highest trial: no sweep was saved
};

// What should make machines alike: processor, sockets x cores x threads,
// NUMA nodes and the board's memory slots. What a fault or a setting can
// change (the modules, their speed, the total memory) is compared within
// the group as a cause, not grouped by: a node that lost a DIMM stays with
// its twins. The model name as a report shows it: its blanks folded, and
// cut to kFleetModelLimit characters, as a saved file may hold it cut.
struct FleetIdentity {
  bool told = false;          // summed up from its file; false: read back from a saved fleet
  std::string cpu_model;      // "" when not told
  int cpu_family = -1, cpu_model_number = -1, cpu_stepping = -1;  // -1: not told
  int sockets = 0, cores_per_socket = 0, threads_per_core = 0;    // 0: not told
  int cpus = 0;
  size_t numa_nodes = 0;
  bool slots_read = false;    // the memory slots were read
  size_t slots = 0;
};
// Characters of a model name that take part in the identity: as many as a
// report shows of a text field.
constexpr size_t kFleetModelLimit = 80;

// What differs in an outlier from its group's majority.
enum class FleetDifference {
  kPopulated, kModules, kChannels, kBelowRated, kMemory, kThp, kKernel, kGovernor, kBusy,
  kSlowNode,  // measured: a node's own memory clearly below its siblings' (the node matrix)
};

// What the system told that may explain a difference, each as told; the
// empty or negative value where not told.
struct FleetContext {
  int slots_populated = -1;    // of slots; -1: the slots were not read
  int slots = 0;
  std::string modules;         // each kind of module told: "DDR5-4800, 32 GiB"
  int channels_uneven = -1;    // 1: the channels the locators name hold different numbers of
                               // devices; 0: evenly; -1: not told
  int below_rated = -1;        // devices configured below their rated speed; -1: not read
  long long memory_bytes = 0;  // the total; 0: not told
  std::string thp;             // the transparent huge pages' mode: "madvise"
  std::string kernel;          // the system and its version
  std::string governor;        // the frequency governor: "performance"
};

struct FleetMachine {
  std::string file;
  std::string host;
  FleetIdentity identity;
  // The identity in words, as the groups are named; a machine read back
  // from a saved fleet is known by this alone.
  std::string signature;
  double figure_gbps = 0;      // the plateau, else memscale's highest trial
  FleetSource source = FleetSource::kNone;
  double memory_gbps = 0;      // one thread's memory level; 0: not measured
  int saturation_threads = 0;  // the sweep's saturation point; 0: none reached
  FleetContext context;        // what may explain a difference
  bool busy = false;           // other work took the CPUs while it was measured
  std::vector<int> slow_nodes; // nodes whose own memory moved clearly less than their
                               // siblings', node by node; empty: none, or not measured
};
// How the CSV and the JSON name a source: "plateau", "highest trial", "none".
const char* FleetSourceName(FleetSource source);
// Who a machine is and what its system told, without its figures.
FleetMachine DescribeForFleet(const std::string& file, const Machine& machine);

// ---- the fleet judged (judge.cpp) ----

// One machine summed up: described, with its figures: the sweep's plateau
// of its first placement, else its highest trial within reach; one
// thread's memory level; whether it was busy; its slow nodes, where it
// was measured node by node.
FleetMachine SummarizeForFleet(const std::string& file, const Machine& machine,
                               const Measured& measured, const std::vector<Run>& runs);

// A group's figure is its members' median, its spread their median absolute
// deviation about it. A member lies clearly below when it falls more than
// kOutlierSigmas robust standard deviations (1.4826 x the spread) and more
// than kOutlierFloor of the median below: a twin's sweep agrees within a few
// per cent, and a quiet one falls three sigmas below about once in 700.
constexpr double kOutlierSigmas = 3;
constexpr double kOutlierFloor = 0.05;
// The fewest machines that tell which of them lies low: of two, either.
constexpr int kLeastJudgedGroup = 3;
// A normal law's standard deviation over its median absolute deviation.
constexpr double kSigmaPerMad = 1.4826;

struct FleetCause {
  FleetDifference kind;
  size_t like = 0;  // a machine that holds the group's majority (not for kBusy)
};
struct FleetMember {
  size_t machine = 0;          // index into the machines judged
  double share = 0;            // of the group's median
  bool outlier = false;
  std::vector<FleetCause> causes;  // outliers only; empty: nothing differs
};
struct FleetGroup {
  std::string signature;        // its first machine's
  bool told = false;            // a machine summed up here is among them
  double median_gbps = 0;
  double spread_gbps = 0;
  bool judged = false;          // at least kLeastJudgedGroup machines with a figure
  std::vector<FleetMember> members;  // the group's machines with a figure, in file order
};
struct Fleet {
  std::vector<FleetGroup> groups;  // in the order their first machine came
  std::vector<size_t> no_figure;   // machines whose files hold none
};
Fleet JudgeFleet(const std::vector<FleetMachine>& machines);
// Whether two machines are alike, by their identities' fields where both
// were summed up from their files, else by the signature one was saved with.
bool SameIdentity(const FleetMachine& a, const FleetMachine& b);

// ---- the fleet rendered (fleet_output.cpp) ----

// One thing told, in words: "6 of 8 slots populated", "96 GiB memory",
// "transparent huge pages madvise", "governor performance"; "" where not told.
std::string FleetContextWords(const FleetMachine& machine, FleetDifference kind);
// What the group holds against a cause: the majority's words, "quiet",
// or "its own nodes alike".
std::string FleetGroupWords(const std::vector<FleetMachine>& machines, const FleetCause& cause);
// "6 of 8 slots populated (group: 8 of 8 slots populated); busy while
// measured (group: quiet)"; "no difference in what the system tells:
// measure again, or check the hardware" where nothing differs.
std::string FleetCauseWords(const std::vector<FleetMachine>& machines, const FleetMember& member);

// A file left out, and why.
struct FleetSkipped {
  std::string file;
  std::string why;
};
// The fleet's answer, the lines it opens with in every format: the
// machines below their group with their likely causes, and how sure.
std::vector<std::string> FleetAnswer(const std::vector<FleetMachine>& machines, const Fleet& fleet);
void WriteFleetTable(std::ostream& out, const std::vector<FleetMachine>& machines,
                     const Fleet& fleet, const std::vector<FleetSkipped>& skipped);
void WriteFleetCsv(std::ostream& out, const std::vector<FleetMachine>& machines,
                   const Fleet& fleet);
// The CSV's rows as cells: an outlier marked "outlier".
Grid FleetGrid(const std::vector<FleetMachine>& machines, const Fleet& fleet);

// ---- the fleet saved (fleet_json.cpp) ----

// The JSON other tools read: the groups as judged, and every machine
// summed up, which is what a saved fleet is read back from.
void WriteFleetJson(std::ostream& out, const std::vector<FleetMachine>& machines,
                    const Fleet& fleet, const std::vector<FleetSkipped>& skipped);
// The most machines a saved fleet holds: far more than a fleet report reads.
constexpr size_t kMaxFleetMachines = 100000;
// A saved fleet read back: appends its machines in order and the files it
// left out, so that it is judged and shown again as it was. False with the
// reason, the field named, for one that is not JSON within the bounds of
// saved results, not whole, out of range, or saved before fleets kept
// their machines.
bool ReadFleetJson(const std::string& content, std::vector<FleetMachine>* machines,
                   std::vector<FleetSkipped>* skipped, std::string* error);

// The chart: a strip per group, each machine a point, its group's median a
// bar, the machines clearly below it named; as PNG or else as SVG on
// gnuplot's standard output; "" when no machine has a figure.
std::string FleetGnuplotScript(const std::vector<FleetMachine>& machines, const Fleet& fleet,
                               bool png);

#endif  // MEMSCALE_REPORT_FLEET_H
