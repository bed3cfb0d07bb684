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
EOF
