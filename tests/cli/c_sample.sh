#!/usr/bin/env bash
# The compile check's data as the command line writes it: the still
# picture's C source, header and binary data by panelconv, from a source
# whose name holds what could break the comment (a name holds no '/', so
# no "*/": trigraphs, a backslash, line ends and other controls); the
# animation's by panelconv --frames from a GIF of three frames, whose
# delays are 0, 655,350 (GIF's longest) and 10 ms.
#   c_sample.sh PANELCONV LIBRARY_SAMPLE PICTURE ANIMATION DIR
set -euo pipefail
P=$1
library_sample=$2
picture=$3
animation=$4
dir=$5
"$library_sample" "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Named img_2024_logo_final, as the check programs expect.
source="$work/"$'2024 logo ** (final) ??=??)\\\n\r\t\x01\x7f.bmp'
cp "$picture" "$source"
options=(--fill --background '#102030' --levels diffusion)
"$P" "${options[@]}" --format c --header "$source" "$dir/still.c"
"$P" "${options[@]}" --format binary "$source" "$dir/still.bin"
grep -q '^extern PANELCONV_DATA_ATTRIBUTE img_2024_logo_final_ATTRIBUTE const uint8_t PANELCONV_DATA_SPACE img_2024_logo_final\[9849\];$' "$dir/still.h"
# Named img_for, as the check programs expect.
cp "$animation" "$work/for.gif"
"$P" "${options[@]}" --frames --format c --header "$work/for.gif" "$dir/anim.c"
"$P" "${options[@]}" --frames --format binary "$work/for.gif" "$work/anim.bin"
cat "$work/anim-000.bin" "$work/anim-001.bin" "$work/anim-002.bin" >"$dir/anim.bin"
grep -q '^extern PANELCONV_DATA_ATTRIBUTE img_for_ATTRIBUTE const uint8_t PANELCONV_DATA_SPACE \*const PANELCONV_DATA_SPACE img_for\[3\];$' "$dir/anim.h"
sed -i 's/^anim .*/anim 3 98 67 0 655350 10/' "$dir/expected.txt"
