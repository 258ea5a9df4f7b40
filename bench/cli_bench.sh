#!/usr/bin/env bash
# Times panelconv as a whole process, run by hand (not a test):
#   bench/cli_bench.sh [build/dev/cli/panelconv]
# - one conversion: start, read a 98 x 67 bitmap, write the text, exit;
# - a batch of 1,000 sources in one call, into a fresh folder and over
#   existing texts;
# - beside them, the pipeline one might write instead with ImageMagick
#   (crop, cut to 4 bits, format the text with a small Perl script), on the
#   same files, and the ratio.
# Needs hyperfine, ImageMagick and perl.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
P=$(realpath "${1:-$here/build/dev/cli/panelconv}")
F=$here/tests/data/fixtures
for tool in hyperfine convert perl; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The text from raw RGB bytes: upper nibbles, 15 minus each, pairs in three
# bytes, CR LF after each row.
cat >format.pl <<'PERL'
binmode STDIN; binmode STDOUT; local $/; my @b = unpack("C*", <STDIN>);
for my $y (0 .. 66) {
  my $line = "";
  for (my $x = 0; $x < 98; $x += 2) {
    my $i = ($y * 98 + $x) * 3;
    my @l = map { 15 - ($_ >> 4) } @b[$i .. $i + 5];
    $line .= sprintf("0x%X%X,0x%X%X,0x%X%X,", @l);
  }
  print $line, "\r\n";
}
PERL
cat >imagemagick.sh <<'SH'
#!/bin/sh
# A source's top-left 98 x 67 pixels, outside a smaller picture 0xF0.
convert "$1" -background '#F0F0F0' -extent 98x67 -crop 98x67+0+0 +repage -depth 8 rgb:- |
  perl format.pl >"$2"
SH
chmod +x imagemagick.sh

./imagemagick.sh "$F/rgb24.bmp" im.txt
cmp im.txt "$F/rgb24.txt" && echo "The ImageMagick pipeline writes the same text."

# medians FILE.json: each command's median wall time.
medians() {
  perl -0ne 'while (/"command":\s*"([^"]*)".*?"median":\s*([0-9.e-]+)/sg) {
    printf "  median %9.3f ms  %s\n", $2 * 1000, $1 }' "$1"
}

echo
echo "== One conversion, as a whole process"
hyperfine -N --warmup 20 --runs 300 --export-json one.json \
  "$P $F/rgb24.bmp one.txt" "./imagemagick.sh $F/rgb24.bmp im.txt" | grep -E 'faster' || true
medians one.json
perl -0ne '@m = /"median":\s*([0-9.e-]+)/g; printf "  ImageMagick pipeline / panelconv: %.1f\n", $m[1] / $m[0]' one.json

mkdir sources
for i in $(seq -w 1000); do cp "$F/rgb24.bmp" "sources/s$i.bmp"; done
echo
echo "== Batch of 1,000 sources in one call"
hyperfine -N --runs 15 --prepare "sh -c 'rm -rf $work/fresh; mkdir $work/fresh'" \
  --export-json fresh.json "$P -o $work/fresh $(echo sources/*.bmp)" >/dev/null
mkdir -p existing
"$P" -o existing sources/*.bmp
hyperfine -N --warmup 1 --runs 15 --export-json existing.json \
  "$P -o $work/existing $(echo sources/*.bmp)" >/dev/null
for run in fresh existing; do
  perl -0ne '/"median":\s*([0-9.e-]+)/ and printf "  into %-8s median %6.1f ms: %5.0f sources per second\n",
    "'$run'", $1 * 1000, 1000 / $1' $run.json
done
echo
echo "== The ImageMagick pipeline over 100 of the same sources, one by one"
hyperfine --runs 3 --export-json im.json \
  "for f in $(ls sources/*.bmp | head -n 100 | tr "\n" " "); do ./imagemagick.sh \$f im.txt; done" >/dev/null
perl -0ne '/"median":\s*([0-9.e-]+)/ and printf "  median %.0f ms: %.0f sources per second\n", $1 * 1000, 100 / $1' im.json
