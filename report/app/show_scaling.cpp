// --scaling: the thread-count sweep at the memory level on this machine.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

int ShowSweep(const Options& options, const Machine& machine, const Measured& measured,
              const std::string& whose) {
  const Scaling& scaling = measured.scaling;
  const ScalingReport report = JudgeScaling(scaling);
  const std::vector<Saturation>& saturations = report.saturations;
  std::vector<std::string> notes = ScalingNotes(machine, scaling, report);
  const std::string peak = PeakNote(measured.stated_peak_gbps, saturations, {});
  if (!peak.empty()) notes.insert(notes.begin() + saturations.size(), peak);
  if (!whose.empty()) {
    const Detail detail =
        options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
    notes.push_back("machine: " + DescribeMachine(machine, measured, detail) + " (" + whose + ")");
  }
  switch (options.format) {
    case Format::kTable:
      WriteScalingTable(std::cout, scaling, notes,
                        options.verbose ? Detail::kFull : Detail::kBrief,
                        measured.stated_peak_gbps);
      break;
    case Format::kCsv:
      WriteScalingCsv(std::cout, scaling);
      break;
    case Format::kJson:
      WriteScalingJson(std::cout, machine, measured, JudgeCurve(machine, measured.hierarchy), report, notes,
                       whose.empty() ? "measured here" : whose);
      break;
  }
  if (!Written()) return kToolFailed;
  if (options.plot.empty()) return kOk;
  const std::string script =
      ScalingGnuplotScript(scaling, saturations, {}, EndsWithIgnoringCase(options.plot, ".png"),
                           !report.busy.empty());
  if (script.empty()) return NothingToDraw(options.plot, kNoScalingPoint);
  return Plot(script, options.plot);
}

int ShowScaling(const Options& options) {
  Machine machine;
  Measured measured;
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  // The caches first: the sweep's arrays reach past the knee they show, or
  // past the reported cache where that is larger.
  MeasureCaches(&measured);
  if (Interrupted()) return kInterrupted;
  if (!MeasureScalingHere(machine, &measured)) return kToolFailed;
  measured.stated_peak_gbps = options.peak_gbps;
  return ShowSweep(options, machine, measured, "");
}
