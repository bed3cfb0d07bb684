#!/usr/bin/env bash
# The same answer, run after run: memscale-report --scaling and --latency
# made RUNS times each in a row (alternating), each run's answer and the
# time it took against its budget, then how many runs gave the most common
# answer. Prints the machine and the date with the figures.
#   bench/agreement.sh [MEMSCALE_REPORT] [RUNS]
set -euo pipefail
report=${1:-build/memscale-report}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
for ((k = 1; k <= runs; ++k)); do
  "$report" --scaling --json >"$work/scaling-$k.json" 2>"$work/scaling-$k.err"
  "$report" --latency --json >"$work/latency-$k.json" 2>"$work/latency-$k.err"
done

python3 - "$work" "$runs" <<'EOF'
import collections, json, sys

work, runs = sys.argv[1], int(sys.argv[2])

def answers(kind, answer):
    seen = []
    for k in range(1, runs + 1):
        with open(f"{work}/{kind}-{k}.json") as f:
            doc = json.load(f)
        text, seconds, budget, more = answer(doc)
        seen.append(text)
        print(f"{kind} run {k}: {text}; {seconds:.1f} s of a {budget:.1f} s budget"
              f"{more}")
    top, count = collections.Counter(seen).most_common(1)[0]
    print(f"{kind}: {count} of {runs} give the same answer ({top})")

def scaling(doc):
    s = doc["scaling"]
    first = s["saturation"][0]
    text = f"{first['outcome']} at {first['threads']} ({first['low']}-{first['high']})"
    more = ""
    if "ended" in s:
        more = f", {s['rounds_to_decide']} rounds more to decide, ended: {s['ended']}"
    return text, s["seconds"], s["budget_seconds"], more

def latency(doc):
    l = doc["latency"]
    limiter = l["limiter"]
    text = limiter["kind"] + (f" ({limiter['unclear']})" if limiter["unclear"] else "")
    more = ""
    if "ended" in l:
        more = f", {l['rounds_to_decide']} rounds more under load, ended: {l['ended']}"
    return text, l["seconds"], l["budget_seconds"], more

answers("scaling", scaling)
answers("latency", latency)

# Whether the intervals keep their promise: each run's interval holds the
# median of the runs' points, no two intervals are disjoint, and no two runs
# name two different limiters.
points, intervals, limiters = [], [], []
for k in range(1, runs + 1):
    with open(f"{work}/scaling-{k}.json") as f:
        first = json.load(f)["scaling"]["saturation"][0]
    reached = first["outcome"] != "not reached"
    points.append(first["threads"])
    # "not reached" and "rounds disagree" reach past the most threads.
    high = first["high"] if first["outcome"] == "reached" else float("inf")
    low = first["low"] if reached else first["threads"]
    intervals.append((low, high))
    with open(f"{work}/latency-{k}.json") as f:
        limiters.append(json.load(f)["latency"]["limiter"]["kind"])
ordered = sorted(points)
median = ordered[len(ordered) // 2] if runs % 2 else (ordered[runs // 2 - 1] + ordered[runs // 2]) / 2
held = sum(low <= median <= high for low, high in intervals)
disjoint = sum(1 for i in range(runs) for j in range(i + 1, runs)
               if intervals[i][1] < intervals[j][0] or intervals[j][1] < intervals[i][0])
named = collections.Counter(x for x in limiters if x != "cannot tell")
top = collections.Counter(limiters).most_common(1)[0]
print(f"saturation: the median point {median:g}; {held} of {runs} intervals hold it; "
      f"{disjoint} pairs of intervals disjoint")
print(f"limiter: {top[1]} of {runs} the same ({top[0]}); "
      f"{len(named)} different limiters named ({', '.join(sorted(named)) or 'none'})")
EOF
