// Reading many machines' saved results for --fleet (fleet_read.cpp): its
// own header, so that the fuzz harness of the fleet's reading calls it
// without the rest of the program.
#ifndef MEMSCALE_REPORT_APP_FLEET_READ_H
#define MEMSCALE_REPORT_APP_FLEET_READ_H

#include <string>
#include <vector>

#include "fleet/fleet.h"

// Reads each FILE, and each FOLDER's files but its hidden ones (a result
// still being written lies there as ".memscale-report-*.tmp"), on up to
// kMostReaders threads, and sums each up. Appends the machines in the
// files' order, and each file left out with why. Stops reading after an
// interrupt; the caller asks Interrupted().
void ReadFleet(const std::vector<std::string>& args, std::vector<FleetMachine>* machines,
               std::vector<FleetSkipped>* skipped);

#endif  // MEMSCALE_REPORT_APP_FLEET_READ_H
