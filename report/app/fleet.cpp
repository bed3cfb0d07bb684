// --fleet: many machines' saved results read (fleet_read.cpp), judged as
// one fleet, and delivered in the format and chart asked for.
#include <iostream>

#include "app/app.h"
#include "fleet/fleet.h"
#include "process/process.h"
#include "text/text.h"

namespace {

const char kNoFleetPoint[] = "no machine's results hold a sweep or a trial bandwidth";

}  // namespace

int ShowFleet(const Options& options) {
  std::vector<FleetMachine> machines;
  std::vector<FleetSkipped> skipped;
  ReadFleet(options.files, &machines, &skipped);
  if (Interrupted()) return kInterrupted;
  for (const FleetSkipped& s : skipped) {
    std::cerr << "memscale-report: left out " << Printable(s.file) << ": " << Printable(s.why)
              << "\n";
  }
  if (machines.empty()) {
    std::cerr << "memscale-report: no saved results to compare in the fleet\n";
    return kBadInput;
  }
  const Fleet fleet = JudgeFleet(machines);
  Rendering rendering;
  rendering.table = [&](std::ostream& out) { WriteFleetTable(out, machines, fleet, skipped); };
  rendering.csv = [&](std::ostream& out) { WriteFleetCsv(out, machines, fleet); };
  rendering.json = [&](std::ostream& out) { WriteFleetJson(out, machines, fleet, skipped); };
  Chart chart;
  chart.file = options.plot;
  chart.script = [&](bool png) { return FleetGnuplotScript(machines, fleet, png); };
  chart.none = kNoFleetPoint;
  return Deliver(options, rendering, {chart});
}
