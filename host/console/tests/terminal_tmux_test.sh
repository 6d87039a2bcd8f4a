#!/bin/bash
# The terminal back end in a real terminal: runs the console demo under tmux,
# sends keys and mouse reports, reads the pane, and checks that every way out
# leaves the terminal as it was (modes, normal screen, cursor, mouse
# reporting) with the program's last text above the shell prompt.
#
# Usage: terminal_tmux_test.sh PATH_TO_CONSOLE_DEMO
set -u
demo=$(realpath "$1")
. "$(dirname "$0")/../../../testing/tmux_session.sh"
tmux_test console-test
flag_format='#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'
restored_flags='0 1 0 0'

# start NAME COLUMNS ROWS [COMMAND]: the demo, or COMMAND, in a fresh
# session, with a line of the shell's own printed before it.
start() {
  session "$1" "$2" "$3" "echo 'shell before'; ${4:-"$demo"}"
}

# The demo runs as a child of the pane's shell.
demo_pid() {
  local shell_pid child
  shell_pid=$(tmux_ display -t t -p '#{pane_pid}')
  for child in $(cat "/proc/$shell_pid/task/$shell_pid/children"); do
    [ "$(cat "/proc/$child/comm")" = "$(basename "$demo" | cut -c1-15)" ] && echo "$child"
  done
}

# The normal path: keys, a click, Escape, and the closing report kept.
start "keys, mouse, normal end" 100 30
wait_for "Console demo" || exit 1
[ "$(flags)" = "1 1 1 1" ] || fail "full screen flags: $(flags)"
screen | grep -qF "╔══" || fail "box drawing not shown as UTF-8"
screen | grep -qF "▒▒▒" || fail "shade not shown"
for pair in "Up 48" "Down 50" "Left 4B" "Right 4D" "Home 47" "End 4F" "PageUp 49" "PageDown 51" \
            "IC 52" "DC 53" "F1 3B" "F10 44" "S-F1 54" "C-Left 73" "C-Right 74" "C-PageUp 84" "C-PageDown 76"; do
  set -- $pair
  tmux_ send-keys -t t "$1"
  wait_for "key char=00 scan=$2" || true
done
for pair in "Enter 0D" "BSpace 08" "q 71"; do
  set -- $pair
  tmux_ send-keys -t t "$1"
  wait_for "key char=$2 " || true
done
tmux_ send-keys -t t -l $'\e[<0;21;11M'
wait_for "mouse=20,10 buttons=1" || true
tmux_ send-keys -t t -l $'\e[<0;23;12m'
wait_for "mouse=22,11 buttons=0" || true
cursor() { tmux_ display -t t -p '#{cursor_flag} #{cursor_x},#{cursor_y}'; }
tmux_ send-keys -t t p
sleep 0.3
[ "$(cursor | cut -d' ' -f1)" = 0 ] || fail "parked cursor shown: $(cursor)"
tmux_ send-keys -t t g
sleep 0.3
[ "$(cursor)" = "1 9,11" ] || fail "cursor not at column 10, row 12: $(cursor)"
tmux_ send-keys -t t Escape
wait_for "PROMPT" && ended 0
tmux_ capture-pane -t t -e -p | grep -qF $'\e[93m\e[40mConsole demo finished.' ||
  fail "closing report lost its colours"
screen | grep -A3 "shell before" | tr '\n' '|' | grep -qF "shell before|Console demo finished.|Ended with Escape.|PROMPT" ||
  fail "closing report not above the prompt: $(screen | tr '\n' '|')"

# Only what changed is sent, and nothing while the program idles: the
# demo's output is recorded through script(1).
start "output only for changes" 100 30 "script -q -f -c $demo $work/output"
wait_for "Console demo" || exit 1
sleep 0.5
idle_from=$(stat -c %s "$work/output")
sleep 1
idle_to=$(stat -c %s "$work/output")
[ "$idle_from" = "$idle_to" ] || fail "sent $((idle_to - idle_from)) bytes while idle"
tmux_ send-keys -t t a
wait_for "key char=61 scan=00" || true
sleep 0.3
key_bytes=$(($(stat -c %s "$work/output") - idle_to))
[ "$key_bytes" -lt 200 ] || fail "one status line took $key_bytes bytes"
echo "one changed status line: $key_bytes bytes sent; idle: $((idle_to - idle_from)) bytes"
tmux_ send-keys -t t Escape
wait_for "PROMPT" && ended 0

# A child program's output scrolls below the program's lines.
start "child program" 100 30
wait_for "Console demo" || exit 1
tmux_ send-keys -t t c
wait_for "PROMPT" && ended 0
screen | tr '\n' '|' | grep -qF "Running a child program:|child line 1|child line 2|Back from the child.|PROMPT" ||
  fail "child output not in order: $(screen | tr '\n' '|')"

# Ending with exit code 1, and every signal.
for way in "e 1" "C-c 255" "TERM 143" "HUP 129" "INT 255" "s 139"; do
  set -- $way
  start "end by $1" 100 30
  wait_for "Console demo" || continue
  case $1 in
    TERM|HUP|INT) kill -s "$1" "$(demo_pid)" ;;
    *) tmux_ send-keys -t t "$1" ;;
  esac
  wait_for "PROMPT" && ended "$2"
done

# Refused before anything is drawn.
start "terminal too small" 79 30
wait_for "PROMPT" && ended 1
screen | grep -qF "the terminal is 79 x 30 characters; at least 80 x 25 are needed" || fail "no message: $(screen | tr '\n' '|')"
start "input not a terminal" 100 30 "$demo < /dev/null"
wait_for "PROMPT" && ended 1
screen | grep -qF "standard input is not a terminal" || fail "no message: $(screen | tr '\n' '|')"

start "terminal without cursor addressing" 100 30 "TERM=dumb $demo"
wait_for "PROMPT" && ended 1
screen | grep -qF "the terminal cannot place the cursor" || fail "no message: $(screen | tr '\n' '|')"

finish "terminal back end"
