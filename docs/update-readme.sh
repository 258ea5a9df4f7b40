#!/usr/bin/env bash
# Regenerates the command-line examples in README.md from the tool as it is
# built: every command shown is run, and what it printed is what the README
# shows. Also writes the previews the README shows: docs/sample-preview.png,
# the photo's, docs/coffee-cut.png and docs/coffee-diffusion.png, and the
# animation's, docs/bounce-preview.png.
#   docs/update-readme.sh [--check] PANELCONV
# With --check nothing is written; the exit status tells whether the README
# and the previews are current.
set -euo pipefail
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
here=$(cd "$(dirname "$0")/.." && pwd)
P=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files the examples work on.
cp "$here/samples/sample.bmp" "$work/sample.bmp"
cp "$here/samples/coffee.png" "$work/coffee.png"
mkdir "$work/art"
cp "$here/samples/sample.bmp" "$work/art/splash.bmp"
cp "$here/tests/data/fixtures/pal8.bmp" "$work/art/stripes.bmp"
printf 'BM half a file' >"$work/art/broken.bmp"
cp "$here/samples/bounce.gif" "$work/bounce.gif"
mkdir "$work/bin"
ln -s "$P" "$work/bin/panelconv"

# The commands of each example, one per line.
examples() {
  case $1 in
    single) cat <<'X'
panelconv sample.bmp sample.txt
wc -c sample.txt
head -c 75 sample.txt; echo
X
    ;;
    streams) cat <<'X'
cat sample.bmp | panelconv - | head -c 45; echo
panelconv - < sample.bmp | cmp - sample.txt && echo same bytes
X
    ;;
    preview) cat <<'X'
panelconv sample.bmp sample.txt --preview sample-preview.png
X
    ;;
    outputs) cat <<'X'
echo "panel data:" > log.txt
panelconv sample.bmp /dev/stdout >> log.txt
head -c 27 log.txt; echo
panelconv sample.bmp sample.bmp; echo "exit status $?"
X
    ;;
    batch) cat <<'X'
mkdir out
panelconv -o out art/*.bmp; echo "exit status $?"
ls out
X
    ;;
    decode) cat <<'X'
panelconv --decode sample.txt -o check.png --preview check-preview.png
panelconv check.png | cmp - sample.txt && echo same text again
sed '5s/0x/0X/' sample.txt > typo.txt
panelconv --decode typo.txt -o typo.png; echo "exit status $?"
X
    ;;
    photo) cat <<'X'
panelconv --fill coffee.png coffee.txt --preview coffee-cut.png
panelconv --fill --levels diffusion coffee.png coffee.txt --preview coffee-diffusion.png
X
    ;;
    cformat) cat <<'X'
panelconv --fill --levels diffusion --format c --header coffee.png coffee.c
head -2 coffee.c
grep -E '^(extern [cP]|#define coffee)' coffee.h
panelconv --decode coffee.c -o check.png && panelconv check.png | cmp - coffee.txt && echo same levels
panelconv --fill --levels diffusion --format binary coffee.png coffee.bin
wc -c coffee.bin
X
    ;;
    frames) cat <<'X'
mkdir frames
panelconv --frames bounce.gif frames/bounce.txt --preview bounce-preview.png
echo $(ls frames)
panelconv --frames --format c --header bounce.gif bounce.c
grep -E '^(extern const|#define bounce_FRAMES)' bounce.h
panelconv --frames bounce.gif -; echo "exit status $?"
X
    ;;
    names) cat <<'X'
cp sample.bmp "2024 splash.bmp"
panelconv --format c "2024 splash.bmp" | grep '^#define img'
panelconv --format c --name int sample.bmp; echo "exit status $?"
X
    ;;
  esac
}

render() {
  local name=$1
  echo '```console'
  while IFS= read -r command; do
    echo "\$ $command"
    (cd "$work" && PATH="$work/bin:$PATH" bash -c "$command" 2>&1) || true
  done < <(examples "$name")
  echo '```'
}

# Replaces each block between <!-- example: NAME --> and <!-- /example -->.
new=$work/README.md
skip=false
while IFS= read -r line; do
  if [[ $line =~ ^\<\!--\ example:\ ([a-z]+)\ --\>$ ]]; then
    echo "$line"
    render "${BASH_REMATCH[1]}"
    skip=true
    continue
  fi
  if [ "$line" = "<!-- /example -->" ]; then skip=false; fi
  $skip || echo "$line"
done <"$here/README.md" >"$new"

pictures=(sample-preview.png coffee-cut.png coffee-diffusion.png bounce-preview.png)
if $check; then
  current=true
  diff -u "$here/README.md" "$new" || current=false
  for picture in "${pictures[@]}"; do
    cmp -s "$work/$picture" "$here/docs/$picture" ||
      { echo "docs/$picture is not what the tool paints now"; current=false; }
  done
  $current && echo "README.md and its previews are current"
  $current
  exit
fi
cp "$new" "$here/README.md"
for picture in "${pictures[@]}"; do cp "$work/$picture" "$here/docs/$picture"; done
echo "README.md and its previews in docs/ regenerated"

