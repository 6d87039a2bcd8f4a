#!/bin/bash
# The self-extracting stub's questions in a real terminal: it reads their
# key without line editing and without echo, and whichever way it ends, by
# its answer or by a signal while it waits, the terminal has its modes back
# (icanon and echo among them) when the shell goes on.
#
# Usage: prompt_tmux_test.sh PATH_TO_PACKER
set -u
packer=$(realpath "$1")
. "$(dirname "$0")/../../testing/tmux_session.sh"
tmux_test stub-prompt

printf 'hello\r\n' > "$work/A.TXT"
(cd "$work" && "$packer" a -c 'hi' A.ARC A.TXT > /dev/null && "$packer" sfx A.ARC A.EXE > /dev/null) ||
  { echo "FAIL: could not make A.EXE"; exit 1; }

# run NAME WORDS: the stub with WORDS in a fresh session, its process id
# in $work/pid; afterwards the pane's `stty -a` in $work/modes.
run() {
  rm -rf "$work/pid" "$work/modes"
  session "$1" 80 10 "cd $work && sh -c 'echo \$\$ > pid; exec ./A.EXE $2'; s=\$?; stty -a > modes; (exit \$s)"
}

# modes_back: the pane's terminal has line editing and echo again.
modes_back() {
  for _ in $(seq "$wait_tenths"); do [ -s "$work/modes" ] && break; sleep 0.1; done
  grep -qE '(^| )icanon( |$)' "$work/modes" || fail "icanon not back: $(grep -oE '[-]?icanon' "$work/modes")"
  grep -qE '(^| )echo( |$)' "$work/modes" || fail "echo not back: $(grep -oE '(^| )[-]?echo( |$)' "$work/modes")"
}

# waiting_for_key: the pane's terminal, seen from outside, has lost line
# editing and echo: the stub is in its read of a key.
waiting_for_key() {
  local tty
  tty=$(tmux_ display -t t -p '#{pane_tty}')
  for _ in $(seq "$wait_tenths"); do
    stty -F "$tty" -a | grep -qE '(^| )-icanon( |$)' && stty -F "$tty" -a | grep -qE '(^| )-echo( |$)' && return 0
    sleep 0.1
  done
  fail "the terminal never lost icanon and echo: $(stty -F "$tty" -a | grep -oE '(^| )[-]?(icanon|echo)( |$)' | tr -d '\n')"
  return 1
}

# An ending signal while the stub waits at "Continue?" or at the question
# about a file in the way: it ends by the signal, with the modes back.
for row in "TERM 143 Continue? OUT" "INT 130 Continue? OUT" "HUP 129 Continue? OUT" \
           "TERM 143 Overwrite /N A"; do
  read -r signal code question words <<< "$row"
  mkdir -p "$work/A"
  cp "$work/A.TXT" "$work/A/A.TXT"
  run "SIG$signal at $question" "$words"
  wait_for "$question" || continue
  waiting_for_key || continue
  kill -"$signal" "$(cat "$work/pid")"
  ended "$code"
  modes_back
done

# The normal end: the key is taken as typed and shown once, and the modes
# come back after each question.
rm -rf "$work/OUT"
run "answered" "OUT"
wait_for "Continue?" || exit 1
waiting_for_key || exit 1
tmux_ send-keys -t t y
wait_for "PROMPT" || exit 1
ended 0
modes_back
[ "$(screen | grep -c 'Continue? \[Y/N\]:y$')" -eq 1 ] || fail "the answer was not shown once"
cmp -s "$work/A.TXT" "$work/OUT/A.TXT" || fail "A.TXT was not expanded"

finish "stub prompts"
