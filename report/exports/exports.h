// The report in other tools' formats, rendered from what judge/ made:
// Google Benchmark's JSON, which its compare.py and continuous-benchmarking
// services read (gbench.cpp), and the OpenMetrics text exposition, which
// Prometheus and node_exporter's text-file collector read (openmetrics.cpp).
// Includes runs/, machine/, measure/ and judge/.
#ifndef MEMSCALE_REPORT_EXPORTS_H
#define MEMSCALE_REPORT_EXPORTS_H

#include <ostream>
#include <vector>

#include "judge/findings.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// ---- Google Benchmark's JSON (gbench.cpp) ----

// One benchmark per worker count, "memscale/threads:N", with each run a
// repetition (run_type "iteration": its trial's time as real_time in ms,
// and the bandwidth as bytes_per_second), then the aggregates mean,
// median, stddev and cv as Google Benchmark names them; the machine in
// "context". memscale times wall-clock only: cpu_time repeats real_time,
// and the context says so. runs are the runs that count (not disturbed).
void WriteGbench(std::ostream& out, const std::vector<Run>& runs, const Machine& machine);

// ---- OpenMetrics text (openmetrics.cpp) ----

// Each metric named with its unit, with HELP and TYPE (gauges), ending with
// "# EOF": memscale's trials (memscale_trial_bandwidth_bytes_per_second,
// best and median per worker count) where rows are given; the sweep
// (memscale_bandwidth_bytes_per_second per threads and placement, best and
// median; memscale_saturation_threads where reached) and latency at rest
// (memscale_latency_seconds per working set) where measured; the machine
// as memscale_machine_info's labels. Label values are escaped as the
// format asks; nothing outside ever becomes a name.
void WriteOpenMetrics(std::ostream& out, const Machine& machine, const Measured& measured,
                      const std::vector<Row>& rows, const ScalingReport& scaling);

#endif  // MEMSCALE_REPORT_EXPORTS_H
