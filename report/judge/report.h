// Each mode's analysis, judged once (report.cpp): a set of runs, the
// measured curve, the sweep by threads, each with its notes' kinds. Every
// format, chart and the comparison read these, and judge nothing again.
// Part of judge/'s offer, beside judge.h.
#ifndef MEMSCALE_REPORT_JUDGE_REPORT_H
#define MEMSCALE_REPORT_JUDGE_REPORT_H

#include <string>
#include <vector>

#include "judge/judge.h"

// What a note says: the comparison and the pooling pick notes by kind.
enum class NoteKind {
  kHeadline,       // where aggregate bandwidth stops growing, and why
  kReach,          // figures no memory gives
  kMachine,        // the machine, with whose it is
  kCpus,           // the CPUs the workers had
  kLevels,         // the levels of the measured curve
  kVerdicts,       // what each trial timed, by the measured curve
  kReportedCache,  // what each trial timed, by the reported cache
  kDisagreement,   // the reported cache against the measured knee
  kHypervisor,     // cache sizes a hypervisor reports
  kMeasuringBusy,  // the machine was busy while the caches were measured
  kScaling,        // bandwidth by threads, and the trials against it
  kSweep,          // the sweep by threads in detail
  kPeak,           // a peak the user stated
  kPassKernel,     // the pass version memscale binds
  kContext,        // what else may explain a difference
  kBusy,           // the machine was busy while the runs went on
  kGovernor,       // a frequency governor that may spread the times
};
struct Note {
  NoteKind kind;
  std::string text;
  std::string subject = "";  // the input it belongs to, where one of several pooled
};

// The measured curve, judged.
struct CurveReport {
  std::vector<Levels> levels;     // AllLevels
  CacheDisagreement reported;     // JudgeReportedCache
  std::vector<std::string> busy;  // MeasuringBusyNotes
};
CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy);

// The sweep by threads, judged.
struct ScalingReport {
  std::vector<Saturation> saturations;  // FindSaturation
  std::vector<std::string> busy;        // ScalingBusyNotes
};
ScalingReport JudgeScaling(const Scaling& scaling);

// A set of runs with its machine and measurements, judged: every format and
// chart of the runs reads this, and judges nothing again.
struct RunsReport {
  std::vector<Row> rows;          // each with its verdict and reach
  std::vector<Verdict> verdicts;  // each row's, with its reason
  std::string verdict_basis;      // VerdictBasis
  CurveReport curve;
  ScalingReport scaling;
  std::vector<AgainstPinned> against_pinned;  // TrialsAgainstPinned, where a sweep was measured
  Finding headline;
  bool still_grew = false;        // StillGrew
  std::vector<std::string> busy;  // BusyNotes
};
RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs);
// The same from the runs' rows (Summarize).
RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows);

#endif  // MEMSCALE_REPORT_JUDGE_REPORT_H
