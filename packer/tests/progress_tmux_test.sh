#!/bin/bash
# packer a's progress line in a real terminal: files and bytes done of
# three large files, never fewer bytes than the files done hold and never
# going back, the rate, and the line wiped before the summary.  With
# standard error not a terminal nothing is drawn at all.
#
# Usage: progress_tmux_test.sh PATH_TO_PACKER
set -u
packer=$(realpath "$1")
. "$(dirname "$0")/../../testing/tmux_session.sh"
tmux_test packer-progress
wait_tenths=300

# Three files of 16 MiB of this machine's header files, packed on one
# thread with method 10, the slower one: a few seconds in all.
mkdir -p "$work/big"
find /usr/include -name '*.h' -type f | sort | xargs cat 2>/dev/null | head -c $((48 << 20)) > "$work/all"
[ "$(stat -c %s "$work/all")" -eq $((48 << 20)) ] || { echo "SKIP: not enough header files"; exit 0; }
for i in 0 1 2; do
  tail -c +$((i * (16 << 20) + 1)) "$work/all" | head -c $((16 << 20)) > "$work/big/F$i.TXT"
done

session "progress on a terminal" 120 10 "cd $work && $packer a -m 10 -j 1 X.ARC big"
shown=0
last=0
for _ in $(seq 300); do
  line=$(screen | grep -F "packing " || true)
  if [ -n "$line" ]; then
    if ! echo "$line" | grep -qE "^packing [0-3] of 3 files, [0-9]+\.[0-9] of 48\.0 MiB \([0-9]+%\), [0-9.]+ MB/s$"; then
      fail "progress line: $line"
      break
    fi
    files=$(echo "$line" | sed -E 's/^packing ([0-3]) of.*/\1/')
    tenths=$(echo "$line" | sed -E 's/^[^,]*, ([0-9]+)\.([0-9]) of.*/\1\2/')
    [ "$tenths" -ge $((files * 160)) ] || fail "fewer bytes than $files files hold: $line"
    [ "$tenths" -ge "$last" ] || fail "the bytes went back: $line"
    last=$tenths
    shown=$((shown + 1))
  fi
  [ -s "$state/exit" ] && break
  sleep 0.1
done
[ "$shown" -gt 0 ] || { fail "no progress line was drawn"; screen | sed 's/^/  | /'; }
wait_for "X.ARC: 3 members, 50331648 bytes packed to" || exit 1
ended 0
screen | grep -qF "packing " && fail "the progress line was not wiped"

# Not a terminal: nothing drawn, whatever the time it takes.
session "standard error to a file" 120 10 "cd $work && rm X.ARC && $packer a -m 10 -j 1 X.ARC big 2> $work/err"
wait_for "X.ARC: 3 members" || exit 1
ended 0
[ -s "$work/err" ] && fail "standard error got: $(cat -v "$work/err")"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
