#!/bin/bash
# The installer under the terminal types a user meets: for each, the
# start-up screen, a cancelled choice and its closing report, and a whole
# installation whose expander lines scroll as plain text.  Nothing the
# terminal shows may hold a terminfo delay ("$<2>"), which only tputs may
# interpret; the terminal must be restored after each run.
#
# Usage: install_terminals_tmux_test.sh BIN_DIR PRODUCT_DIR
set -u
bin=$(realpath "$1")
product=$(realpath "$2")
. "$(dirname "$0")/../../testing/tmux_session.sh"
. "$(dirname "$0")/distribution_disk.sh"
tmux_test install-terminals
wait_tenths=100
cancelled_exit=4  # the exit code of a cancelled installation

# shellcheck disable=SC2046
distribution_disk "$work/a" $(find "$product" -maxdepth 1 -type f | sort)

# Everything the pane has shown, its history included.
history() { tmux_ capture-pane -t t -p -S -; }
no_delays() {
  if history | grep -qF '$<'; then
    fail "a terminfo delay was written as text:"
    history | grep -F '$<' | head -3 | sed 's/^/  | /'
  fi
}

for type in vt100 xterm-256color screen-256color linux; do
  infocmp "$type" >/dev/null 2>&1 || { echo "terminal type $type not installed here; skipped"; continue; }
  rm -rf "$work/c"
  mkdir -p "$work/c"
  drives="A=$work/a;C=$work/c"
  run="cd $work/a; env -u COMSPEC TERM=$type DOSDRIVES='$drives' ./INSTALL.EXE"

  session "$type: start-up screen and cancelled report" 80 25 "$run"
  wait_for "Which drive?" || continue
  screen | grep -qF "Please select which disc to install to:" || fail "no prompt"
  no_delays
  tmux_ send-keys -t t Escape
  wait_for "PROMPT" && ended "$cancelled_exit"
  screen | grep -qF "and demonstration images." || fail "no failure report: $(screen)"
  no_delays

  session "$type: whole installation" 80 25 "$run"
  wait_for "Which drive?" || continue
  tmux_ send-keys -t t Enter
  wait_for "Please enter directory name..." || continue
  tmux_ send-keys -t t Enter
  wait_for "PROMPT" && ended 0
  history | grep -qE "^Expanding [A-Z0-9.]+" || fail "no expander lines"
  screen | grep -qF "NEV is now successfully installed." || fail "no success report: $(screen)"
  no_delays
done

finish "installer under several terminal types"
