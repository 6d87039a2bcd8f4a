#!/bin/bash
# Measures the processor time that a program waiting for a key takes: the
# console demo (its key loop polls the shift state, the mouse and the
# keyboard without pause, as the library's key reader does) idles under
# tmux for a while.  Prints the share of one core and the wake-ups a second.
#
# Usage: measure_idle_cpu.sh PATH_TO_CONSOLE_DEMO [SECONDS]
set -eu
demo=$(realpath "$1")
seconds=${2:-10}
socket="console-measure-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null' EXIT
tmux_ new-session -d -s m -x 100 -y 30 "$demo"
sleep 1
pane=$(tmux_ display -t m -p '#{pane_pid}')
# The pane's shell may have made way for the demo or may be its parent.
pid=$pane
for child in $(cat "/proc/$pane/task/$pane/children"); do
  [ "$(cat "/proc/$child/comm")" = "$(basename "$demo" | cut -c1-15)" ] && pid=$child
done
[ "$(cat "/proc/$pid/comm")" = "$(basename "$demo" | cut -c1-15)" ] || { echo "demo not found" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status"; }
t0=$(ticks); s0=$(switches)
sleep "$seconds"
t1=$(ticks); s1=$(switches)
hz=$(getconf CLK_TCK)
awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$seconds" -v w=$((s1 - s0)) \
  'BEGIN { printf "idle key wait: %.2f%% of one core, %.0f wake-ups a second, over %d s\n", 100 * t / hz / s, w / s, s }'
