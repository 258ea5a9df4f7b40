#!/usr/bin/env bash
# How a batch scales with the CPUs it is given, run by hand (not a test):
#   bench/batch_jobs.sh [build/ci/cli/panelconv] [PICTURES]
# PICTURES (100 unless given) photos of bench/photos, each cut, turned and
# tinted into a picture of its own, converted with --fill --levels best in
# one batch, with -j N for N = 1, 2, 4, ... up to the CPUs this process may
# run on, and without -j. Prints each run's wall time, CPU time, the CPUs
# it kept busy (CPU time over wall time), the speed-up over -j 1 and the
# goal of 0.8 x N beside it, and the machine's load when the run began:
# on a machine others use, the speed-up can be no more than the CPUs they
# leave. Until -j, a batch
# ran min(CPUs, 4, PICTURES / 16 + 1) threads: for 100 pictures that is
# the -j 4 row, the anchor.
# Needs ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
P=$(realpath "${1:-$here/build/ci/cli/panelconv}")
count=${2:-100}
command -v convert >/dev/null || { echo "needs ImageMagick's convert" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photos=("$here"/bench/photos/*.png)
mkdir "$work/in"
for ((i = 0; i < count; i++)); do
  photo=${photos[i % ${#photos[@]}]}
  # No two alike: a crop, a turn and a tint of its own.
  convert "$photo" -resize 640x640 -gravity center -crop "$((400 + i % 7 * 20))x$((300 + i % 5 * 20))+0+0" \
    -rotate "$((i % 4 * 90))" -modulate 100,$((80 + i % 9 * 5)),100 +repage "$work/in/p$i.png"
done
cpus=$(nproc)  # the CPUs of this process's affinity mask, as panelconv counts them

# One run: wall seconds and CPU seconds (user + system).
run() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$P" "$@" --fill --levels best -o "$work/out" "$work"/in/*.png
  end=$(date +%s.%N)
  read -r user sys <"$work/cpu"
  echo "$start $end $user $sys" | awk '{ printf "%.2f %.2f", $2 - $1, $3 + $4 }'
}

echo "$count pictures, --fill --levels best, $cpus CPUs for this process (load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %9s %9s %9s %9s %9s %6s\n' run wall_s cpu_s busy speedup goal load
read -r base _ <<<"$(run -j 1)"
ns=()
for ((n = 1; n < cpus; n *= 2)); do ns+=("$n"); done
ns+=("$cpus")
row() {
  awk -v r="$1" -v n="$2" -v w="$3" -v c="$4" -v b="$base" -v l="$5" \
    'BEGIN { printf "%-8s %9.2f %9.2f %9.2f %9.2f %9.2f %6s\n", r, w, c, c / w, b / w, 0.8 * n, l }'
}
for n in "${ns[@]}"; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r wall cpu <<<"$(run -j "$n")"
  row "-j $n" "$n" "$wall" "$cpu" "$load"
done
load=$(cut -d' ' -f1 /proc/loadavg)
read -r wall cpu <<<"$(run)"
row default "$cpus" "$wall" "$cpu" "$load"
