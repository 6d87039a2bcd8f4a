# Shared by the tests that run a program in a real terminal under tmux.
# Source it, then call tmux_test NAME; it makes the folder $work (removed
# at exit with the tmux server) and $work/state for each case's records.
#
# Settings a test may change after sourcing:
#   wait_tenths    how long wait_for and ended wait, in tenths of a second
#   flag_format    the tmux flags that flags prints
#   restored_flags what flags must print once the terminal is restored

wait_tenths=50
flag_format='#{alternate_on} #{cursor_flag} #{mouse_any_flag}'
restored_flags='0 1 0'

# tmux_test NAME: a tmux server of this test's own and a fresh work folder.
tmux_test() {
  socket="$1-$$"
  work=$(mktemp -d)
  state="$work/state"
  mkdir -p "$state"
  trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
  # A session that only keeps the server up: without it the server exits
  # with the last case's session, and the next case's new-session can meet
  # a server that is on its way out ("no server running").
  tmux_ new-session -d -s keep 'sleep 86400'
  failures=0
  case_name=
}

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# session NAME COLUMNS ROWS COMMAND: a fresh session whose shell records the
# terminal modes before and after COMMAND and its exit code, then prints
# PROMPT and waits.
session() {
  case_name=$1
  tmux_ kill-session -t t 2>/dev/null
  rm -f "$state"/*
  tmux_ new-session -d -s t -x "$2" -y "$3" \
    "stty -g > $state/before; $4; echo EXIT=\$? > $state/exit; stty -g > $state/after; echo PROMPT; sleep 600"
}

screen() { tmux_ capture-pane -t t -p; }
flags() { tmux_ display -t t -p "$flag_format"; }

# wait_for TEXT: TEXT shows in the pane within wait_tenths.
wait_for() {
  for _ in $(seq "$wait_tenths"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never showed '$1'"; screen | sed 's/^/  | /'
  return 1
}

# ended EXIT_CODE: the program has ended with EXIT_CODE and the terminal is
# restored.
ended() {
  for _ in $(seq "$wait_tenths"); do [ -s "$state/after" ] && break; sleep 0.1; done
  [ "$(cat "$state/exit" 2>/dev/null)" = "EXIT=$1" ] || fail "exit: $(cat "$state/exit" 2>/dev/null), wanted $1"
  cmp -s "$state/before" "$state/after" || fail "terminal modes not restored"
  [ "$(flags)" = "$restored_flags" ] || fail "alternate screen, cursor, mouse flags: $(flags), wanted $restored_flags"
}

# finish WHAT: the closing line and the exit code of the test.
finish() {
  [ "$failures" -eq 0 ] && echo "$1: all cases passed"
  exit $((failures > 0))
}
