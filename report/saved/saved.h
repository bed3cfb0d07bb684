// Saved results: the JSON memscale-report writes and reads back, with the
// runs, the machine as the system told it and what was measured with them,
// every field read back with a type and a range. Includes runs/, machine/,
// measure/, judge/ and text/.
#ifndef MEMSCALE_REPORT_SAVED_H
#define MEMSCALE_REPORT_SAVED_H

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// What a saved document holds for people, worded from the findings when it
// is saved, and never read back as meaning: the notes, each row's verdict
// on what it timed, latency's limiter with its evidence, and how each
// measurement's figures were made (null where not given).
struct SavedWords {
  std::vector<std::string> notes;
  std::vector<std::string> timed_reasons;  // one per row, in order
  std::string limiter;
  std::string curve_method = "";
  std::string sweep_method = "";
  std::string latency_method = "";
};

// The JSON: the figures, every run's times, the notes and the machine, with
// whose it is, under a versioned format name that ReadSavedResults knows.
void WriteJson(std::ostream& out, const std::vector<Run>& runs, const RunsReport& report,
               const SavedWords& words, const Machine& machine,
               const Measured& measured, const std::string& whose);
// The thread-count sweep (--scaling --json) of measured, with the machine
// and whose it is, the measured curve that sized its arrays, each
// placement's saturation point and the notes, under "scaling". Saved
// results (WriteJson) hold it the same way where it was measured; both are
// read back with it, this one as saved results without runs.
void WriteScalingJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const CurveReport& curve, const ScalingReport& scaling,
                      const LatencyReport& latency, const SavedWords& words,
                      const std::string& whose);
// Latency saved alone (--latency --json), with the machine and whose it
// is, the curve that sized it where measured, and the notes; read back as
// saved results without runs.
void WriteLatencyJson(std::ostream& out, const Machine& machine, const Measured& measured,
                      const LatencyReport& latency, const SavedWords& words,
                      const std::string& whose);
// The measured curve saved alone (--hierarchy --json), with the machine it
// was measured on, whose it is, and its notes; ReadSavedResults reads it
// back as saved results without runs.
void WriteCurveJson(std::ostream& out, const Machine& machine, const Measured& measured,
                    const CurveReport& curve, const SavedWords& words, const std::string& whose);
// What was measured, as saved results hold it and any reader reads it
// back: every figure to the precision it is saved with, so that a report
// made now and one made later from its saved results show the same
// figures and the same verdicts. A measurement the reader would leave out
// or mend is a fault of the writer: it is left out or mended here too, and
// said in *said; false then. report: the measurements judged with no runs.
bool AsSaved(const Machine& machine, const RunsReport& report, Measured* measured,
             std::vector<std::string>* said);
// The figures of a machine that its system told here while the runs went
// on (the load, the stolen time, other processes' time), kept to the
// precision saved results hold them with, so that a report made now and
// one made later from its saved file say the same.
void MachineAsSaved(Machine* machine);
// A figure to the precision every saved document keeps: three decimals.
double SavedFigure(double value);
// A machine as saved results carry it, with the pass version measured on it
// and whose it is: every field, null where unknown. Comparisons carry each
// set's the same way.
nlohmann::ordered_json MachineToJson(const Machine& machine, const Measured& measured,
                                     const std::string& whose);
// A set of runs: its label, its runs whole, its machine with whose it is,
// and what was measured with it; under --configs, the command memscale ran
// under. What a comparison compares and a saved comparison holds, and what
// the program reads its inputs into.
struct Set {
  std::string label;
  std::vector<Run> runs;
  Machine machine;
  Provenance whose;
  Measured measured = {};                 // what was measured here with the runs
  std::vector<std::string> command = {};  // --configs: the prefix memscale ran under
};
// The most sets a saved comparison holds: far more than a chart can tell.
constexpr size_t kMaxSavedSets = 1000;
// What a saved comparison keeps of each set beside its figures, so that it
// is read back whole: every run and what was measured with them, as saved
// results keep them. report is the set judged; words, what it holds for
// people.
nlohmann::ordered_json SetResultsToJson(const std::vector<Run>& runs, const RunsReport& report,
                                        const Measured& measured, const SavedWords& words);
// The largest saved results read back: a thousand runs with their machine
// take well under a MiB, so anything this large is not ours, and the limit
// bounds the memory that reading takes.
constexpr size_t kMaxSavedBytes = 32u << 20;
// Reads saved results back: appends their runs and gives their machine and
// what was measured with them; a curve saved alone gives no runs.
// Returns false, with the reason, for JSON that is not ours, of a newer
// format version, too large or deep, or with a field of the wrong type or
// out of its range (named), or runs that memscale cannot print. A
// measurement saved beside the document's own (the curve, the sweep, the
// peak, latency or the page sizes beside runs) with such a field is left
// out instead, and a value that can be mended without a guess is mended:
// each said in *warnings, where given. A saved comparison gives its sets
// in *sets, where given, and nothing else; without sets it is refused.
// A saved fleet (--fleet --json) is no one machine's: where fleet is
// given, *fleet says it is one and nothing is read (the fleet's own reader
// reads it); without fleet it is refused.
bool ReadSavedResults(const std::string& content, std::vector<Run>* runs, Machine* machine,
                      Measured* measured, std::string* error,
                      std::vector<std::string>* warnings = nullptr,
                      std::vector<Set>* sets = nullptr, bool* fleet = nullptr);
// JSON parsed within the bounds saved results are read with (kMaxSavedBytes,
// kMaxDepth), for the readers of memscale-report's other documents; false
// with why.
bool ParseSavedJson(const std::string& content, nlohmann::ordered_json* root,
                    std::string* error);

#endif  // MEMSCALE_REPORT_SAVED_H
