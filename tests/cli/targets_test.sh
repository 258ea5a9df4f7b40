#!/usr/bin/env bash
# Where panelconv writes, and what it says about names: streams written
# straight into, names that are refused before anything is read or
# written, hard links and long names, interrupted batches, quoted names.
#   targets_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
scratch_folder

S=$F/rgb24.bmp
TEXT=$F/rgb24.txt
cp "$S" s.bmp
cp "$TEXT" t.txt
"$P" "$S" /dev/null --preview ref-preview.png || fail "no reference preview"
printf 'an earlier line\n' >earlier

# --- Streams: written straight into, at their position, never replaced.
# Each case writes the earlier line and then the output into got.
# emit DEST: writes the output of the current mode to DEST.
emit() { "$P" "$S" "${mode_args[@]}" "$1"; }
stream_cases=(
  'standard output appended to a file|cp earlier got; emit /dev/stdout >>got'
  'standard error appended to a file|cp earlier got; emit /dev/stderr 2>>got'
  'another descriptor appended to a file|cp earlier got; emit /dev/fd/5 5>>got'
  'a link to /dev/stdout|ln -sfn /dev/stdout to-stdout; cp earlier got; emit to-stdout >>got'
  '/dev/stdout, a pipe|{ cat earlier; emit /dev/stdout; } | cat >got'
  '/dev/fd/1, a pipe|{ cat earlier; emit /dev/fd/1; } | cat >got'
  '/proc/self/fd/1, a pipe|{ cat earlier; emit /proc/self/fd/1; } | cat >got'
  'process substitution|{ cat earlier; emit >(cat); } | cat >got'
  'a FIFO|rm -f fifo; mkfifo fifo; cat earlier fifo >got & emit fifo; wait $!'
)
for mode in text preview; do
  if [ $mode = text ]; then
    mode_args=() want=want-text
    cat earlier "$TEXT" >$want
  else
    mode_args=(/dev/null --preview) want=want-preview
    cat earlier ref-preview.png >$want
  fi
  for row in "${stream_cases[@]}"; do
    name=${row%%|*}
    rm -f got
    (eval "${row#*|}") 2>err || fail "$mode into $name failed: $(cat err)"
    stderr_empty
    same got $want "$mode into $name"
  done
done
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# --- Empty names: a usage error wherever a name is expected.
empty_cases=(
  "TARGET|s.bmp ''"
  "SOURCE|'' t2.txt"
  "-o|-o '' s.bmp"
  "-o|--output= s.bmp"
  "--preview|s.bmp t2.txt --preview ''"
  "TEXT|--decode '' -o x.png"
  "-o|--decode t.txt -o ''"
  "--preview|--decode t.txt --preview ''"
)
for row in "${empty_cases[@]}"; do
  eval "run 2 \"\$P\" ${row#*|}"
  stderr_is "panelconv: an empty name given as ${row%%|*} (see panelconv --help)"
  [ ! -s out ] || fail "${row#*|}: wrote standard output"
done
[ ! -e t2.txt ] && [ ! -e x.png ] || fail "an empty name still wrote a file"

# --- Outputs that are the same file as each other or as a source: refused
# before anything is read or written, naming both.
mkdir same
cp "$S" same/s.bmp
cp "$TEXT" same/t.txt
cp "$TEXT" same/old.txt
ln same/s.bmp same/hard.txt
ln -s s.bmp same/soft.txt
ln -s fresh.png same/dangling.txt
mkdir same/out
cp "$S" same/other.bmp
ln same/other.bmp same/out/s.txt
cp "$S" same/out/x.txt
same_cases=(
  's.bmp new.txt --preview new.txt|--preview new.txt is the same file as TARGET new.txt'
  's.bmp old.txt --preview old.txt|--preview old.txt is the same file as TARGET old.txt'
  's.bmp new.png --preview ./new.png|--preview ./new.png is the same file as TARGET new.png'
  's.bmp s.bmp|TARGET s.bmp is the same file as SOURCE s.bmp'
  's.bmp hard.txt|TARGET hard.txt is the same file as SOURCE s.bmp'
  's.bmp soft.txt|TARGET soft.txt is the same file as SOURCE s.bmp'
  's.bmp dangling.txt --preview fresh.png|--preview fresh.png is the same file as TARGET dangling.txt'
  's.bmp /dev/null --preview s.bmp|--preview s.bmp is the same file as SOURCE s.bmp'
  '- old.txt <old.txt|TARGET old.txt is the same file as SOURCE standard input'
  's.bmp --preview /dev/stdout|--preview /dev/stdout is the same file as TARGET standard output'
  's.bmp - --preview -|--preview - and the text would both go to standard output'
  's.bmp --preview -|--preview - and the text would both go to standard output'
  '--decode t.txt -o x.png --preview x.png|--preview x.png is the same file as -o x.png'
  '--decode t.txt -o nowhere/../x.png --preview nowhere/x/../../x.png|--preview nowhere/x/../../x.png is the same file as -o nowhere/../x.png'
  '--decode t.txt -o t.txt|-o t.txt is the same file as TEXT t.txt'
  '-o out out/x.txt|out/x.txt, the target of out/x.txt, is the same file as SOURCE out/x.txt'
  '-o out s.bmp other.bmp|out/s.txt, the target of s.bmp, is the same file as SOURCE other.bmp'
)
snapshot() {
  (cd same && find . -printf '%p %y %s %n %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}
before=$(snapshot)
for row in "${same_cases[@]}"; do
  (cd same && eval "\"\$P\" ${row%%|*}" >../out 2>../err)
  code=$?
  [ "$code" = 2 ] || fail "${row%%|*} exited $code, want 2"
  stderr_is "panelconv: ${row#*|} (see panelconv --help)"
  [ ! -s out ] || fail "${row%%|*}: wrote standard output"
done
[ "$(snapshot)" = "$before" ] || fail "a refused same-file run changed the folder"
# Devices take any number of outputs.
run 0 "$P" s.bmp /dev/null --preview /dev/null
run 0 "$P" s.bmp /dev/null --preview /dev/stdout
same out ref-preview.png

# --- Standard output for the preview, its name, repeated options.
run 0 "$P" s.bmp t3.txt --preview -
same out ref-preview.png
same t3.txt "$TEXT"
run 0 "$P" --decode t.txt --preview -
same out ref-preview.png
run 0 "$P" s.bmp /dev/null --preview UPPER.PNG
same UPPER.PNG ref-preview.png
for args in "s.bmp t4.txt --preview p.jpg|the preview is written as .png, not p.jpg" \
            "--decode t.txt --preview p.png.bmp|the preview is written as .png, not p.png.bmp" \
            "-o a -o b s.bmp|option -o given more than once" \
            "--output=a -o b s.bmp|option -o given more than once" \
            "s.bmp --preview a.png --preview b.png|option --preview given more than once" \
            "--decode t.txt -o a.png --output b.png|option --output given more than once"; do
  # shellcheck disable=SC2086
  run 2 "$P" ${args%%|*}
  stderr_is "panelconv: ${args#*|} (see panelconv --help)"
done
[ ! -e p.jpg ] && [ ! -e t4.txt ] && [ ! -e a.png ] || fail "a refused run wrote a file"
run 0 "$P" --help
grep -qx '       panelconv --decode TEXT -o PICTURE \[--preview PREVIEW.png\]' out &&
  grep -qx '       panelconv --decode TEXT --preview PREVIEW.png' out ||
  fail "--help does not show that --decode needs -o PICTURE or --preview"

# --- Hard links: every name of the target shows the new text.
echo "old text" >linked.txt
ln linked.txt other-name.txt
inode=$(stat -c %i linked.txt)
run 0 "$P" s.bmp linked.txt
same other-name.txt "$TEXT" "another hard link of the target"
[ "$(stat -c %i:%h linked.txt)" = "$inode:2" ] || fail "the target is no longer the linked file"
echo "old preview" >linked.png
ln linked.png linked-too.png
run 0 "$P" s.bmp /dev/null --preview linked.png
same linked-too.png ref-preview.png
mkdir batch-out
echo "old text" >batch-out/rgb24.txt
ln batch-out/rgb24.txt kept-elsewhere.txt
run 0 "$P" -o batch-out "$S"
same kept-elsewhere.txt "$TEXT" "a hard link of a batch target"
[ "$(ls -A batch-out)" = rgb24.txt ] || fail "batch left other files: $(ls -A batch-out)"

# --- Names as long as the system allows.
long=$(printf 'n%.0s' {1..251})
run 0 "$P" s.bmp "$long.txt"
same "$long.txt" "$TEXT" "a 255-byte name"
run 0 "$P" s.bmp "$long.txt" --preview "${long}.png"
same "$long.png" ref-preview.png
cp "$S" "$long.bmp"
mkdir long-out
run 0 "$P" -o long-out "$long.bmp"
same "long-out/$long.txt" "$TEXT"
run 1 "$P" s.bmp "${long}x.txt"
stderr_is "panelconv: ${long}x.txt: File name too long"

# --- Interrupted batches leave nothing behind and end as the signal says.
# c.txt and d.txt are FIFOs: once c has been read the run has a and b written
# beside their targets, and waits for a reader of d until the signal.
for signal in TERM INT; do
  rm -rf stop && mkdir -p stop/in stop/out
  for n in a b c d; do cp "$S" stop/in/$n.bmp; done
  mkfifo stop/out/c.txt stop/out/d.txt
  env --default-signal=INT "$P" -o stop/out stop/in/{a,b,c,d}.bmp 2>err &
  pid=$!
  timeout 60 cat stop/out/c.txt >got-c || fail "the batch never wrote c.txt"
  kill -s $signal $pid
  wait $pid
  code=$?
  want=$((128 + $(kill -l $signal)))
  [ "$code" = "$want" ] || fail "SIG$signal during a batch: exit $code, want $want"
  same got-c "$TEXT"
  [ "$(ls -A stop/out | tr '\n' ' ')" = "c.txt d.txt " ] ||
    fail "SIG$signal during a batch left: $(ls -A stop/out)"
done

# --- Names with control characters are quoted as GNU ls quotes them; the
# message stays one line.
names=($'a\nb.bmp' $'\ttab.bmp' $'it\'s\n.bmp' $'del\x7f.bmp' $'esc\x1b[31m.bmp' $'cr\r')
for name in "${names[@]}"; do
  : >"$name"
  quoted=$(LC_ALL=C ls --quoting-style=shell-escape -d -- "$name")
  run 1 "$P" "$name"
  stderr_is "panelconv: $quoted: empty file, not a picture"
  mkdir batch-q
  run 1 "$P" -o batch-q "$name"
  stderr_is "panelconv: $quoted: empty file, not a picture"
  rm -rf batch-q "$name"
  mkdir -p q/missing && : >"q/missing/$name"
  quoted=$(cd q && LC_ALL=C ls --quoting-style=shell-escape -d -- "missing/$name")
  rm -rf q
  run 1 "$P" s.bmp "missing/$name"
  stderr_is "panelconv: $quoted: No such file or directory"
done
run 1 "$P" 'plain name with spaces.bmp'
stderr_is "panelconv: plain name with spaces.bmp: No such file or directory"

# --- Running out of memory names the file. A sanitizer build cannot run
# under an address-space limit; it is tried where the plain build can.
# (Through sh, so that a probe that aborts is not reported by this shell.)
if prlimit --as=30000000 sh -c '"$0" --version; exit $?' "$P" >/dev/null 2>&1; then
  # 4000 x 4000 decodes to 64 MB, more than the limit allows.
  if convert -size 4000x4000 xc:red -depth 8 big.png 2>/dev/null; then
    run 1 prlimit --as=30000000 "$P" big.png big.txt
    stderr_is "panelconv: big.png: out of memory"
    run 1 prlimit --as=30000000 "$P" - big.txt <big.png
    stderr_is "panelconv: standard input: out of memory"
  else
    echo "note: ImageMagick could not write the large PNG; out of memory not tried"
  fi
else
  echo "note: this build cannot run under an address-space limit; out of memory not tried"
fi

# --- Frame files an earlier animation left past the new ones: refused
# before anything is written, naming them, or removed with the new frames'
# coming where asked. Only STEM-NNN.EXT of the same stem and format counts.
FRAMES=$(dirname "$F")/frames
mkdir stale
"$P" --frames "$FRAMES/anim.gif" stale/a.txt || fail "six frames not written"
cp stale/a-005.txt six-005.txt
for keep in stale/a-0001.txt stale/a-x06.txt stale/a-009.bin stale/ab-009.txt; do : >"$keep"; done
before=$(ls stale | sort | md5sum)
run 1 "$P" --frames "$FRAMES/three.gif" stale/a.txt
stderr_is "panelconv: stale/a-003.txt to stale/a-005.txt: left by an earlier animation past the 3 frames written now: remove them, or give --remove-stale-frames"
[ "$(ls stale | sort | md5sum)" = "$before" ] || fail "a refused --frames changed the folder"
same stale/a-005.txt six-005.txt "the refused frames' files"
rm stale/a-004.txt
run 1 "$P" --frames "$FRAMES/three.gif" stale/a.txt
stderr_is "panelconv: stale/a-003.txt, stale/a-005.txt: left by an earlier animation past the 3 frames written now: remove them, or give --remove-stale-frames"
: >stale/three-007.txt
run 1 "$P" --frames -o stale "$FRAMES/three.gif"
stderr_is "panelconv: stale/three-007.txt: left by an earlier animation past the 3 frames written now: remove them, or give --remove-stale-frames"
run 0 "$P" --frames --remove-stale-frames "$FRAMES/three.gif" stale/a.txt
run 0 "$P" --frames --remove-stale-frames -o stale "$FRAMES/three.gif"
[ "$(ls stale | tr '\n' ' ')" = "a-000.txt a-0001.txt a-001.txt a-002.txt a-009.bin a-x06.txt ab-009.txt three-000.txt three-001.txt three-002.txt " ] ||
  fail "--remove-stale-frames left $(ls stale | tr '\n' ' ')"
"$P" --help >help.txt && grep -q -- "--remove-stale-frames" help.txt || fail "the help does not tell --remove-stale-frames"
# A missing folder for the frames is named as given, not as a frame's file;
# a TARGET named for another form of panel data is refused, another ending
# is kept.
run 1 "$P" --frames --format binary "$FRAMES/three.gif" no-such-folder/b.bin
stderr_is "panelconv: no-such-folder: No such file or directory"
run 2 "$P" --frames --format binary "$FRAMES/three.gif" stale/x.txt
stderr_is "panelconv: --frames --format binary writes .bin files a frame, which stale/x.txt would name as the text: name TARGET stale/x.bin (see panelconv --help)"
run 2 "$P" --frames "$FRAMES/three.gif" stale/x.BIN
[ ! -e stale/x-000.txt ] && [ ! -e stale/x-000.BIN ] || fail "a TARGET of another format's ending wrote frames"
run 0 "$P" --frames --format binary "$FRAMES/three.gif" stale/x.dat
[ "$(wc -c <stale/x-002.dat)" = 9849 ] || fail "binary frames under another ending were not written"
rm stale/x-00?.dat

# --- Outputs whose names differ only in case are one file on a FAT card,
# WSL's /mnt/c or an SMB share: refused before anything is written, on
# every filesystem; shown on one that compares names without case, made
# here through FUSE where it can be.
cp "$S" Logo.bmp
cp "$F/small.bmp" logo.bmp
case_checks() {  # DIR: a folder to write into
  run 2 "$P" -o "$1" Logo.bmp logo.bmp
  stderr_is "panelconv: Logo.bmp and logo.bmp would write $1/Logo.txt and $1/logo.txt, names that differ only in case: one file on a FAT card, WSL's /mnt/c or an SMB share (see panelconv --help)"
  run 2 "$P" --frames -o "$1" Logo.bmp logo.bmp
  run 2 "$P" "$S" "$1/x.txt" --preview "$1/p.png" --error-map "$1/P.png"
  stderr_is "panelconv: --error-map $1/P.png and --preview $1/p.png differ only in case: one file on a FAT card, WSL's /mnt/c or an SMB share (see panelconv --help)"
  [ -z "$(ls "$1")" ] || fail "outputs differing only in case wrote $(ls "$1")"
}
mkdir cased
case_checks cased
mkdir folded folded-store
if [ "$(id -u)" = 0 ] && [ -e /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
  /usr/bin/python3 "$here/casefold_fs.py" folded-store folded 2>fuse.log &
  fuse_pid=$!
  for _ in $(seq 50); do mountpoint -q folded && break; sleep 0.1; done
  if mountpoint -q folded; then
    echo one >folded/Same.txt
    [ "$(cat folded/same.txt)" = one ] || fail "the FUSE folder compares names with case"
    rm folded/Same.txt
    case_checks folded
    umount folded
  else
    echo "note: the case-folding FUSE folder could not be mounted ($(tail -n 1 fuse.log)); tried on this filesystem only"
  fi
  wait "$fuse_pid" 2>/dev/null
else
  echo "note: no FUSE here (root, /dev/fuse and python3-fusepy); outputs differing in case tried on this filesystem only"
fi

finish
