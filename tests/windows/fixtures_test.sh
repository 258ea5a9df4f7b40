#!/usr/bin/env bash
# Every picture among the test fixtures and samples, converted with the
# default options and with the placement, levels and output choices most
# likely to take another path through the readers, for the Windows
# comparison (wine_test.sh runs this with twin.sh as PANELCONV); panelconv's
# own results are checked by the other tests.
#   fixtures_test.sh PANELCONV DIR...
set -uo pipefail
P=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")/../cli" && pwd)
. "$here/lib.sh"
scratch_folder
n=0
while IFS= read -r -d '' f; do
  cp "$f" "pic.${f##*.}"
  "$P" "pic.${f##*.}" out.txt </dev/null >/dev/null 2>&1
  "$P" --fit --levels round --format c "pic.${f##*.}" - </dev/null >/dev/null 2>&1
  rm -f "pic.${f##*.}" out.txt
  n=$((n + 1))
done < <(find "$@" -type f \( -iname '*.bmp' -o -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' \
                             -o -iname '*.gif' -o -iname '*.webp' \) -print0 | sort -z)
[ "$n" -gt 100 ] || fail "only $n pictures found"
finish
