#!/usr/bin/env bash
# Time of a many-frame GIF with --frames, its blocks walked once, beside the
# anchor: a panelconv that walks them twice (the probe, then again from the
# start to count the frames) and reads on through giflib's records to each
# frame. Run by hand (not a test), both programs in the same run:
#   bench/gif_walk.sh ANCHOR_PANELCONV [build/ci/cli/panelconv] [RUNS]
# Files: 500 frames of 256 x 256 noise, each all new (about 37 MB: the walk
# reads all of it); 1000 small frames with a comment before each (many
# blocks, few pixels). Each frame's conversion is most of either run.
# Written as one C file (--format c), so that a thousand files' syncs do not
# swamp the reading. Wall and CPU time (user + system) are the median of
# RUNS (default 9), runs interleaved; the peak resident memory is the
# largest of them. Needs GNU time (the time package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
A=$(realpath "$1")
P=$(realpath "${2:-$here/build/ci/cli/panelconv}")
runs=${3:-9}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 -B - "$here/tests/data/frames" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[1])
import make_frames as m
rng = random.Random(500)
noise = [m.frame(0, 0, 256, 256, lambda x, y, r=rng.getrandbits(32): (x * 7 + y * 13 + r + (x * y) % 5) % 16,
                 disposal=1, delay=4) for _ in range(500)]
m.write("noise-500.gif", m.gif(256, 256, noise))
comment = b"\x21\xfe" + b"\x10" + b"a frame follows." + b"\x00"
small = [comment + m.frame(i % 90, i % 60, 8, 7, lambda x, y, i=i: (x + y + i) % 16, disposal=1, delay=2)
         for i in range(1000)]
m.write("small-1000.gif", m.gif(98, 67, small))
PY

# row LABEL FILE ARGS...: the median wall time and peak memory of both.
row() {
  local label=$1 file=$2
  shift 2
  : >"a.times"; : >"p.times"
  for _ in $(seq "$runs"); do
    for who in a p; do
      local exe=$A; [ $who = p ] && exe=$P
      rm -rf out && mkdir out
      /usr/bin/time -q -f '%e %U %S %M' -a -o "$who.times" "$exe" --frames "$@" "$file" out/f.c >/dev/null
    done
  done
  awk -v l="$label" -v n="$runs" '
    FNR == 1 { f++ }
    { t[f, FNR] = $1; c[f, FNR] = $2 + $3; if ($4 > m[f]) m[f] = $4 }
    function median(a, k,   i, j, x, s) {
      for (i = 1; i <= n; i++) s[i] = a[k, i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { x = s[i]; s[i] = s[j]; s[j] = x }
      return s[int((n + 1) / 2)]
    }
    END {
      printf "  %-30s anchor %6.3f s (cpu %6.3f) %5.1f MiB   once %6.3f s (cpu %6.3f) %5.1f MiB\n",
             l, median(t, 1), median(c, 1), m[1] / 1024, median(t, 2), median(c, 2), m[2] / 1024
    }' a.times p.times
}

echo "== --frames --format c, median of $runs"
ls -l noise-500.gif small-1000.gif | awk '{ printf "  %-16s %10d bytes\n", $9, $5 }'
row "500 frames 256 x 256, all new" noise-500.gif --format c
row "1000 small frames, comments" small-1000.gif --format c
row "500 frames 256 x 256 --fill" noise-500.gif --format c --fill
