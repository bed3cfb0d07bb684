// --fleet: many machines' saved results read (fleet_read.cpp), judged as
// one fleet, and delivered in the format and chart asked for.
#include <iostream>

#include "app/app.h"
#include "fleet/fleet.h"
#include "process/process.h"
#include "text/text.h"

namespace {

// Two entry points fill the same pair of lists, machines and files left out: one from the named
// files and folders, the other from a saved fleet's text. Both hand them to DeliverFleet, which
// judges once and passes Deliver a callback for each format, so every format shows the same
// judgement.
const char kNoFleetPoint[] = "no machine's results hold a sweep or a trial bandwidth";

// The fleet of machines judged and delivered; the files left out said.
int DeliverFleet(const Options& options, const std::vector<FleetMachine>& machines,
                 const std::vector<FleetSkipped>& skipped) {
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
  rendering.title = "a fleet of " + std::to_string(machines.size()) +
                    (machines.size() == 1 ? " machine" : " machines");
  rendering.answer = FleetAnswer(machines, fleet);
  // This and the callbacks below hold references to locals and parameters, so they may run only
  // before this function returns, as they do inside Deliver.
  rendering.findings = [&](std::ostream& out) { WriteFleetTable(out, machines, fleet, skipped); };
  rendering.grid = [&] { return FleetGrid(machines, fleet); };
  rendering.table = [&](std::ostream& out) { WriteFleetTable(out, machines, fleet, skipped); };
  rendering.csv = [&](std::ostream& out) { WriteFleetCsv(out, machines, fleet); };
  // The CSV above carries no left-out files; its reader learns of them only from standard error.
  rendering.json = [&](std::ostream& out) { WriteFleetJson(out, machines, fleet, skipped); };
  Chart chart;
  chart.title = "each machine's bandwidth in its group";
  chart.file = options.plot;
  chart.script = [&](bool png) { return FleetGnuplotScript(machines, fleet, png); };
  chart.none = kNoFleetPoint;
  return Deliver(options, rendering, {chart});
}

}  // namespace

int ShowFleet(const Options& options) {
  std::vector<FleetMachine> machines;
  std::vector<FleetSkipped> skipped;
  ReadFleet(options.files, &machines, &skipped);
  // An interrupt stops the readers from taking further files, and a file not taken leaves neither
  // a machine nor a reason, so the lists could pass for a whole, smaller fleet.
  if (Interrupted()) return kInterrupted;
  return DeliverFleet(options, machines, skipped);
}

int ShowSavedFleet(const Options& options, const std::string& source, const std::string& fleet) {
  std::vector<FleetMachine> machines;
  std::vector<FleetSkipped> skipped;
  std::string why;
  if (!ReadFleetJson(fleet, &machines, &skipped, &why)) {
    std::cerr << "memscale-report: " << Printable(source == "-" ? "<stdin>" : source)
              << ": a saved fleet, malformed: " << Printable(why) << "\n";
    return kBadInput;
  }
  // Judged afresh from the saved summaries; the files left out then are named again.
  return DeliverFleet(options, machines, skipped);
}
