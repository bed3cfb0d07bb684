// Latency for people and for scripts (latency.cpp): the table of sizes,
// chains and load levels, the CSV, the notes with the limiter named, and the
// two charts (latency_plot.cpp): latency over bandwidth under load, and
// latency by size. Renders LatencyReport; judges nothing. Part of output/'s
// offer, beside output.h.
#ifndef MEMSCALE_REPORT_OUTPUT_LATENCY_H
#define MEMSCALE_REPORT_OUTPUT_LATENCY_H

#include <ostream>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "output/output.h"
#include "measure/measure.h"

// The notes: the limiter (kLimiter), then latency's own (kLatency): latency at rest, the
// lines in flight, latency under load, the pages, and what was left out.
std::vector<Note> LatencyNotes(const Latency& latency, const LatencyReport& report);
void WriteLatencyTable(std::ostream& out, const Latency& latency, const std::vector<Note>& notes,
                       Detail detail);
// A row per figure: kind ("at rest", "chains", "loaded"), its size, chains or
// throttle, load threads, GB/s and ns.
void WriteLatencyCsv(std::ostream& out, const Latency& latency);
Grid LatencyGrid(const Latency& latency);
// Latency (ns) over the load's bandwidth (GB/s), latency at rest as a line;
// "" when nothing was measured under load.
std::string LoadedGnuplotScript(const Latency& latency, const LatencyReport& report, bool png);
// Latency by size on a log axis, where the memory level starts marked; ""
// when nothing was measured.
std::string SizesGnuplotScript(const Latency& latency, const LatencyReport& report, bool png);

#endif  // MEMSCALE_REPORT_OUTPUT_LATENCY_H
