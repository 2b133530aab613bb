#!/usr/bin/env bash
# Times whole runs of the program on random-vibration records of several
# lengths (fixed seed), with the answers on standard input and no terminal,
# and prints the median wall time (hyperfine when it is installed, else a
# plain loop) and the peak memory of each.
#   bench/whole_run.sh [PATH/TO/quarn] [RECORDS ...]
# Defaults: build/release/quarn; 1000 65536 262144 1000000. RUNS=N sets the
# number of timed runs (default 15).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prog=$(realpath "${1:-$here/../build/release/quarn}")
shift || true
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(1000 65536 262144 1000000)
runs=${RUNS:-15}
[ -x "$prog" ] || { echo "not an executable: $prog (cmake --workflow --preset release)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%-10s %12s %12s %14s\n' records "input bytes" "median ms" "peak memory KB"
for n in "${sizes[@]}"; do
  python3 "$here/make_input.py" "$n" "in_$n.txt"
  printf 'in_%s.txt\n1\n' "$n" > "answers_$n.txt"
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs "$runs" --export-json "t_$n.json" \
      "sh -c 'setsid -w $prog < answers_$n.txt > /dev/null'" > /dev/null 2> "t_$n.err" ||
      { cat "t_$n.err" >&2; exit 1; }
    median=$(python3 -c 'import json,sys; print("%.2f" % (1000 * json.load(open(sys.argv[1]))["results"][0]["median"]))' "t_$n.json")
  else
    times=()
    for ((r = 0; r < runs + 2; r++)); do
      t0=$(date +%s%N)
      setsid -w "$prog" < "answers_$n.txt" > /dev/null
      t1=$(date +%s%N)
      ((r < 2)) || times+=($(( (t1 - t0) / 1000 )))  # two warm-up runs
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m/1000}')
  fi
  peak=$( { /usr/bin/time -f '%M' setsid -w "$prog" < "answers_$n.txt" > /dev/null; } 2>&1 | tail -1)
  printf '%-10s %12s %12s %14s\n' "$n" "$(stat -c %s "in_$n.txt")" "$median" "$peak"
done
