// What the files of saved/ share, and no other folder includes: each type's
// reader beside its writer: the machine (machine_json.cpp), the
// measured curve (curve_json.cpp), the thread sweep (sweep_json.cpp),
// latency (latency_json.cpp), the page sizes (page_sizes_json.cpp), the
// node matrix (matrix_json.cpp) and
// the runs with the streaming reader of a document (runs_json.cpp). What
// saved/ offers is saved.h.
#ifndef MEMSCALE_REPORT_SAVED_TYPES_H
#define MEMSCALE_REPORT_SAVED_TYPES_H

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"
#include "saved/fields.h"
#include "saved/saved.h"

namespace saved {

// ---- measure/'s reasons by their names (reasons_json.cpp) ----

// What a working set was taken from: "knee", "reported", ...
const char* WorkingSetBasisName(WorkingSetBasis basis);
WorkingSetBasis WorkingSetBasisFromJson(const Json& v, const std::string& field);
// Why no 2 MiB pages: {"reason": "thp_never"}, with the system's "error"
// where it refused and "granted_bytes" of "bytes" where it granted some;
// null where they were granted.
Json PagesWhyObject(const PagesWhy& why);
PagesWhy PagesWhyFromJson(const Json& object, const char* key, const std::string& parent);
// Why latency under load was not measured: "one_cpu", "no_array"; null where it was.
Json NotLoadedValue(NotLoaded why);
NotLoaded NotLoadedFromJson(const Json& object, const char* key, const std::string& parent);
// What latency left out: {"what": "chains_from", "from": 8}.
Json LeftOutObject(const LeftOut& left);
LeftOut LeftOutFromJson(const Json& v, const std::string& at);

// ---- each type, read and written (machine_json.cpp, curve_json.cpp,
// sweep_json.cpp, runs_json.cpp) ----

// The machine with the pass version measured on it and whose it is.
Json MachineObject(const Machine& machine, const Measured& measured, const std::string& whose);
Machine MachineFromJson(const Json& j, Measured* found);
// The measured curve with its levels; null when not measured. The levels
// are for other readers: HierarchyFromJson finds them again from the points.
Json HierarchyObject(const Hierarchy& h, const std::vector<Levels>& levels,
                     const std::string& method);
Hierarchy HierarchyFromJson(const Json& j);
// The thread sweep with its saturation points and, where probed, its
// disturbed rounds; null when not measured.
Json ScalingObject(const Scaling& scaling, const ScalingReport& report, const std::string& method);
Scaling ScalingFromJson(const Json& j);
// Latency with its limiter and the limiter's words; null when not
// measured. The limiter is for other readers: it is judged again from the
// figures.
Json LatencyObject(const Latency& latency, const LatencyReport& report, const std::string& words,
                   const std::string& method);
Latency LatencyFromJson(const Json& j);
// The memory level on both page sizes (page_sizes_json.cpp). A value
// mended as it is read, where that needs no guess, is said in *mended.
Json PageSizesObject(const PageSizes& sizes, const PageSizeEffect& effect);
PageSizes PageSizesFromJson(const Json& j, std::vector<std::string>* mended);

// ---- the node matrix (matrix_json.cpp) ----
Json MatrixObject(const NodeMatrix& matrix);
NodeMatrix MatrixFromJson(const Json& j);
// A set's runs whole and what was measured with them, as a saved
// comparison keeps each set beside its figures (saved.cpp).
Json SetResultsObject(const std::vector<Run>& runs, const RunsReport& report,
                      const Measured& measured, const SavedWords& words);
// A run as saved; where probed, with its probe and whether it was disturbed.
Json RunToJson(const Run& run, bool disturbed = false);
Run RunFromJson(const Json& j, const std::string& at);

// A document parsed, its top-level "runs" read into runs as they came and
// left out of root, nesting refused past kMaxDepth.
constexpr int kMaxDepth = 16;
struct ParsedDocument {
  Json root;
  std::vector<Run> runs;   // the runs read, in order
  bool too_deep = false;
  std::string json_error;  // why the text is not JSON; "" when it is
  std::string run_error;   // the first run refused, as BadField tells it; "" when none
};
// room: the most runs that may still be read.
ParsedDocument ParseDocument(const std::string& content, size_t room);

}  // namespace saved

#endif  // MEMSCALE_REPORT_SAVED_TYPES_H
