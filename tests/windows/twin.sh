#!/usr/bin/env bash
# Stands in for panelconv in a command-line test: runs the Windows build
# (panelconv.exe, under wine) with the same arguments and input first, notes
# whether it gave the same bytes (standard output and every file written in
# the working folder), exit code and messages, puts the folder back as it
# was, then runs the Linux build, whose results the test goes on to check.
#   TWIN_LINUX=panelconv TWIN_EXE=panelconv.exe TWIN_LOG=FILE twin.sh ARG...
# Runs that mean nothing on Windows go straight to the Linux build, as
# they are (exec: a signal sent to this process reaches panelconv): run as
# another user, under a resource limit, with a FIFO, socket, device, /proc
# or /dev/fd name, a symbolic or hard link among the arguments, or writing
# outside the working folder. Messages are compared with path separators
# made alike, and a line that differs only in the system's own words for an
# error after its last ": " counts as the same.
set -u
linux=$TWIN_LINUX
log=$TWIN_LOG

skip() {
  echo "SKIP	$1	$*" >>"$log"
  exec "$linux" "${args[@]}"
}
args=("$@")

[ "$(id -u)" = "${TWIN_UID:-0}" ] || skip "another user"
[ "$(ulimit -v)" = unlimited ] && [ "$(ulimit -f)" = unlimited ] && [ "$(ulimit -d)" = unlimited ] ||
  skip "resource limit"
here=$PWD
for a in "$@"; do
  # Option values too: --preview=x.png names x.png.
  for p in "$a" "${a#*=}"; do
    case $p in /dev/* | /proc/* | /sys/*) skip "system name $p" ;; esac
    [ -e "$p" ] || [ -L "$p" ] || {
      # A name not there yet: written, so inside the working folder only.
      case $p in
        /*) case $p in "$here"/*) ;; *) [ -d "$(dirname "$p")" ] && skip "outside $p" ;; esac ;;
      esac
      continue
    }
    [ -L "$p" ] && skip "symbolic link $p"
    if [ -d "$p" ]; then
      case $(realpath "$p") in "$here" | "$here"/*) ;; *) skip "folder outside $p" ;; esac
      # A batch or an output folder meets what is in it.
      [ -n "$(find "$p" -mindepth 1 -maxdepth 1 \( -type p -o -type s -o -type l -o -type c -o \
                \( -type f -links +1 \) \) -print -quit)" ] && skip "special files in $p"
      continue
    fi
    [ -f "$p" ] || skip "special file $p"
    [ "$(stat -c %h "$p")" = 1 ] || skip "hard link $p"
  done
done
for fd in 0 1 2; do
  t=$(readlink "/proc/$$/fd/$fd" 2>/dev/null) || continue
  case $t in
    socket:* ) skip "socket on $fd" ;;
    pipe:* | /dev/null | /dev/pts/* | /dev/tty*) ;;
    *) [ -p "/proc/$$/fd/$fd" ] || [ -c "/proc/$$/fd/$fd" ] && skip "FIFO or device on $fd" ;;
  esac
done
[ "$(du -sk . | cut -f1)" -lt 65536 ] || skip "folder too large to keep"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The folder's entries, but for the files the test sends standard output
# and error to: those are compared as streams.
streams=""
for fd in 1 2; do
  t=$(readlink -f "/proc/$$/fd/$fd" 2>/dev/null) || continue
  case $t in "$here"/*) streams+="${t#"$here"/}"$'\n' ;; esac
done
export LC_ALL=C
snapshot() {
  find . -mindepth 1 -printf '%y\t%P\t%s\t%T@\n' |
    awk -F '\t' -v skip="$streams" 'BEGIN { n = split(skip, s, "\n"); for (i = 1; i <= n; i++) if (s[i] != "") no[s[i]] = 1 }
                                    !($2 in no)' | sort
}
paths() { cut -f2 "$1" | sort; }

# Standard input, the same for both where a source is "-": a pipe stays a
# pipe, a file is read from where it stands.
stdin_kind=none
reads_stdin=false
for a in "$@"; do [ "$a" = - ] && reads_stdin=true; done
if ! $reads_stdin; then
  :
elif [ -p /dev/stdin ]; then
  stdin_kind=pipe
  # At most 64 MiB kept to give twice: a longer (or endless) stream goes on
  # to the Linux build alone, after what was read of it.
  head -c $(((64 << 20) + 1)) >"$tmp/in"
  if [ "$(stat -c %s "$tmp/in")" -gt $((64 << 20)) ]; then
    echo "SKIP	long stream	$*" >>"$log"
    exec "$linux" "$@" < <(cat "$tmp/in" - ; rm -rf "$tmp")
  fi
elif [ -f /dev/stdin ]; then
  # The file itself where it is read from its start, so that it is the
  # same file to both (a target that is standard input is refused).
  stdin_kind=file
  pos=$(awk '/^pos:/ {print $2}' "/proc/$$/fdinfo/0")
  if [ "$pos" = 0 ]; then
    ln -s "/proc/$$/fd/0" "$tmp/in"
  else
    tail -c +$((pos + 1)) "/proc/$$/fd/0" >"$tmp/in"
  fi
fi

mkdir "$tmp/before"
cp -a . "$tmp/before/"
snapshot >"$tmp/s0"
# The Windows program once, with the standard input the Linux one had.
run_windows() {
  case $stdin_kind in
    pipe) WINEDEBUG=-all wine "$TWIN_EXE" "$@" < <(cat "$tmp/in") >"$tmp/wo" 2>"$tmp/we" ;;
    file) WINEDEBUG=-all wine "$TWIN_EXE" "$@" <"$tmp/in" >"$tmp/wo" 2>"$tmp/we" ;;
    none) WINEDEBUG=-all wine "$TWIN_EXE" "$@" </dev/null >"$tmp/wo" 2>"$tmp/we" ;;
  esac
}
run_windows "$@"
wcode=$?
# wine's own failure to reach its server (not the program's): once more,
# from the folder as it was.
if grep -q '^wine client error' "$tmp/we"; then
  snapshot >"$tmp/s1"
  if ! cmp -s "$tmp/s0" "$tmp/s1"; then find . -mindepth 1 -delete 2>/dev/null; cp -a "$tmp/before/." .; fi
  run_windows "$@"
  wcode=$?
fi
snapshot >"$tmp/s1"
# What it wrote, kept aside; then the folder as it was, touching only what
# changed, so that the test's other files keep their inodes.
mkdir "$tmp/wrote"
comm -13 "$tmp/s0" "$tmp/s1" | awk -F '\t' '$1 == "f" {print $2}' >"$tmp/wlist"
while IFS= read -r f; do
  mkdir -p "$tmp/wrote/$(dirname "$f")"
  cp "$f" "$tmp/wrote/$f"
done <"$tmp/wlist"
comm -13 <(paths "$tmp/s0") <(paths "$tmp/s1") | LC_ALL=C sort -r | while IFS= read -r f; do
  rm -rf "./$f"
done
comm -23 "$tmp/s0" "$tmp/s1" | while IFS=$'\t' read -r type f _; do
  if [ "$type" = d ]; then
    mkdir -p "./$f"
  else
    mkdir -p "./$(dirname "$f")"
    cp -a "$tmp/before/$f" "./$f"
  fi
done

# The Linux build, with the test's own standard output and error: what it
# writes to a file is read back from where the file stood, a pipe is teed.
run_linux() {
  case $stdin_kind in
    pipe) "$linux" "$@" < <(cat "$tmp/in") ;;
    *) "$linux" "$@" ;;
  esac
}
out_pos=-1
[ -f /dev/stdout ] && out_pos=$(awk '/^pos:/ {print $2}' "/proc/$$/fdinfo/1")
mkfifo "$tmp/err.pipe"
tee "$tmp/le" <"$tmp/err.pipe" >&2 &
err_tee=$!
if [ "$out_pos" -lt 0 ] && [ -p /dev/stdout ]; then
  mkfifo "$tmp/out.pipe"
  tee "$tmp/lo" <"$tmp/out.pipe" &
  out_tee=$!
  run_linux "$@" >"$tmp/out.pipe" 2>"$tmp/err.pipe"
  lcode=$?
  wait "$out_tee"
else
  run_linux "$@" 2>"$tmp/err.pipe"
  lcode=$?
  [ "$out_pos" -ge 0 ] && tail -c +$((out_pos + 1)) "/proc/$$/fd/1" >"$tmp/lo"
fi
wait "$err_tee"
snapshot >"$tmp/s2"
comm -13 "$tmp/s0" "$tmp/s2" | awk -F '\t' '$1 == "f" {print $2}' >"$tmp/llist"

differences=()
[ "$wcode" = "$lcode" ] || differences+=("exit code $wcode, Linux $lcode")
[ -f "$tmp/lo" ] && { cmp -s "$tmp/wo" "$tmp/lo" || differences+=("standard output differs"); }
cmp -s "$tmp/wlist" "$tmp/llist" ||
  differences+=("wrote $(tr '\n' ' ' <"$tmp/wlist"), Linux $(tr '\n' ' ' <"$tmp/llist")")
while IFS= read -r f; do
  [ -f "$tmp/wrote/$f" ] && ! cmp -s "$tmp/wrote/$f" "$f" && differences+=("$f differs")
done <"$tmp/llist"
os_text=0
if ! cmp -s <(tr '\\' '/' <"$tmp/we") "$tmp/le"; then
  strip() { tr '\\' '/' <"$1" | sed -E 's/: [^:]*$//'; }
  if cmp -s <(strip "$tmp/we") <(strip "$tmp/le"); then
    os_text=1
  else
    differences+=("messages differ: $(head -c 300 "$tmp/we" | tr '\n' '|') / Linux $(head -c 300 "$tmp/le" | tr '\n' '|')")
  fi
fi
if [ ${#differences[@]} -gt 0 ]; then
  printf 'DIFF\t%s\t%s\n' "$*" "${differences[*]}" >>"$log"
elif [ $os_text = 1 ]; then
  printf 'SAME\tos-text\t%s\n' "$*" >>"$log"
else
  printf 'SAME\t\t%s\n' "$*" >>"$log"
fi
exit "$lcode"
