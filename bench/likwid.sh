#!/usr/bin/env bash
# The sweep's points against likwid-bench's update kernel (Debian package
# likwid): in each of ROUNDS rounds, memscale-report --scaling, then
# likwid-bench at every count the sweep measured, over the same bytes in
# all, the two taking turns to go first. Prints, per thread count, the best
# of each and their ratio, with the machine and the date.
#   bench/likwid.sh [MEMSCALE_REPORT] [ROUNDS]
set -euo pipefail
report=${1:-build/memscale-report}
rounds=${2:-5}
command -v likwid-bench >/dev/null || { echo "likwid.sh: likwid-bench is not installed (Debian package likwid)" >&2; exit 2; }
# The widest update kernel this CPU has.
kernel=update_avx
grep -qw avx512f /proc/cpuinfo && kernel=update_avx512
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A thread's array: at least memscale's 40 MiB.
least=$((40 << 20))

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ); likwid-bench -t $kernel, $rounds rounds"

# likwid-bench's bandwidth at threads over bytes in all, decimal GB/s.
likwid() {
  local threads=$1 bytes=$2
  likwid-bench -t "$kernel" -w "N:$((bytes / 1024))kB:$threads" 2>/dev/null |
    sed -n 's/^MByte\/s:[[:space:]]*\([0-9.]*\).*/\1/p' | awk '{ printf "%.3f\n", $1 / 1000 }'
}

sweep() {
  "$report" --scaling --json >"$work/sweep-$1.json" 2>/dev/null
}

likwid_round() {
  local round=$1 total counts
  total=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['scaling']['total_bytes'] or 0)" "$work/sweep-$round.json")
  counts=$(python3 -c "import json,sys; print(' '.join(map(str, json.load(open(sys.argv[1]))['scaling']['counts'])))" "$work/sweep-$round.json")
  for t in $counts; do
    local per=$(( (total + t - 1) / t ))
    [ "$per" -lt "$least" ] && per=$least
    echo "$t $(likwid "$t" $((per * t)))" >>"$work/likwid.txt"
  done
}

for ((r = 1; r <= rounds; ++r)); do
  if ((r % 2 == 1)); then
    sweep "$r"
    likwid_round "$r"
  else
    # likwid first: the counts come from the sweep before.
    cp "$work/sweep-$((r - 1)).json" "$work/sweep-$r.json"
    likwid_round "$r"
    sweep "$r"
  fi
done

python3 - "$work" "$rounds" <<'EOF'
import collections, json, sys
work, rounds = sys.argv[1], int(sys.argv[2])
ours = collections.defaultdict(float)
for r in range(1, rounds + 1):
    s = json.load(open(f"{work}/sweep-{r}.json"))["scaling"]
    first = s["placements"][0]
    for p in s["points"]:
        if p["placement"] == first:
            ours[p["threads"]] = max(ours[p["threads"]], p["gbps"])
theirs = collections.defaultdict(float)
for line in open(f"{work}/likwid.txt"):
    t, gbps = line.split()
    theirs[int(t)] = max(theirs[int(t)], float(gbps))
print("threads  memscale GB/s  likwid GB/s  ratio")
for t in sorted(ours):
    if theirs[t] > 0:
        print(f"{t:7d}  {ours[t]:13.1f}  {theirs[t]:11.1f}  {ours[t] / theirs[t]:5.2f}")
EOF
