#!/bin/bash
# The installer in a real terminal under tmux: the start-up screen, the drive
# menu driven by arrow keys and by a mouse click, the terminal restored after
# the normal end and after the installer is killed, and a full install of a
# distribution made with packer, checked file by file.
#
# Usage: install_tmux_test.sh BIN_DIR PRODUCT_DIR
#   BIN_DIR holds INSTALL.EXE, packer and COMMAND.COM; PRODUCT_DIR the files to pack.
set -u
bin=$(realpath "$1")
product=$(realpath "$2")
. "$(dirname "$0")/../../testing/tmux_session.sh"
. "$(dirname "$0")/distribution_disk.sh"
tmux_test install-test
wait_tenths=100

# The distribution disk (A:) and the disk to install on (C:).
mkdir -p "$work/c"
files=$(find "$product" -maxdepth 1 -type f | sort)
# shellcheck disable=SC2086
distribution_disk "$work/a" $files
drives="A=$work/a;C=$work/c"

# start NAME [SETTINGS]: the installer in a fresh 80 x 25 session; SETTINGS
# are more environment settings for it.
start() {
  session "$1" 80 25 "cd $work/a; env -u COMSPEC DOSDRIVES='$drives' ${2:-} ./INSTALL.EXE"
}
# The screen as one line, rows joined by '|', trailing blanks dropped.
joined() { screen | sed 's/ *$//' | tr '\n' '|'; }

# Exit codes of a run that reaches the closing report.
installed=0
failed=3
cancelled=4

# Start-up screen, then the arrow keys to "Other" and Escape out of it.
start "start-up screen and arrow keys"
wait_for "Which drive?" || exit 1
screen | grep -qF "Nevaline (C) 1994-1996" || fail "no top bar"
screen | grep -qF "Please select which disc to install to:" || fail "no prompt"
screen | grep -qF "▒▒▒" || fail "no shaded backdrop"
screen | tail -1 | grep -qF " Installation" || fail "no help line"
tmux_ send-keys -t t Down Down Enter
wait_for "Please enter the drive..." || true
tmux_ send-keys -t t Escape
wait_for "PROMPT" && ended $cancelled
joined | grep -qF "and demonstration images.||NEV (C) 1994-1996 R.J. Halvorsen|PROMPT" ||
  fail "failure report not above the prompt: $(joined)"
[ -z "$(ls "$work/c")" ] || fail "the cancelled run touched C:"

# A mouse click on "Other" (zero-based column 55, row 17), then Escape.
start "mouse click"
wait_for "Which drive?" || exit 1
tmux_ send-keys -t t -l $'\e[<0;56;18M'
sleep 0.2
tmux_ send-keys -t t -l $'\e[<0;56;18m'
wait_for "Please enter the drive..." || true
tmux_ send-keys -t t Escape
wait_for "PROMPT" && ended $cancelled

# Killed while it waits in the menu.
start "killed"
wait_for "Which drive?" || exit 1
installer=$(pgrep -x -P "$(tmux_ display -t t -p '#{pane_pid}')" INSTALL.EXE)
[ -n "$installer" ] && kill -TERM "$installer"
wait_for "PROMPT" && ended 143

# Too little memory: the message alone, exit code 1.
start "too little memory" "DOSMEMORY=5100"
wait_for "PROMPT" && ended 1
joined | grep -qF "Insufficient memory to run NEV|" || fail "no memory message: $(joined)"

# A full install with the keys a user presses: Enter on C:, Enter on \NEV.
start "full install"
wait_for "Which drive?" || exit 1
tmux_ send-keys -t t Enter
wait_for "Please enter directory name..." || exit 1
tmux_ send-keys -t t Enter
wait_for "PROMPT" && ended $installed
for f in $files; do
  cmp -s "$f" "$work/c/NEV/$(basename "$f")" || fail "$(basename "$f") not installed byte for byte"
done
[ -e "$work/c/NEV/FRNEV041.EXE" ] && fail "the copied archive was not deleted"
# The expander's lines scrolled as plain text under the installer's three.
history=$(tmux_ capture-pane -t t -p -S - | sed 's/ *$//' | tr '\n' '|')
echo "$history" | grep -qE "\|Expanding NEV files\.\.\.\|\|(Expanding [A-Z0-9.]+.*Finished\. ?\|)+" ||
  fail "no expander lines under the installer's: $history"
joined | grep -qF "NEV is now successfully installed. Type \`NEV' to execute it.||NEV (C) 1994-1996 R.J. Halvorsen|PROMPT" ||
  fail "success report not above the prompt: $(joined)"

# Ended by a signal while a child runs: the child (here an interpreter that
# only sleeps) is ended too.  SIGTERM: passed on, waited for, the terminal
# put back, the installer ends by SIGTERM.  SIGKILL: the kernel ends the
# child.
printf '#!/bin/sh\necho $$ > "%s/slow.pid"\nexec sleep 30\n' "$work" > "$work/a/SLOW.COM"
chmod +x "$work/a/SLOW.COM"
for how in TERM KILL; do
  rm -rf "$work/c/NEV" "$work/slow.pid"
  session "killed by SIG$how while a child runs" 80 25 \
    "cd $work/a; env COMSPEC='A:\\SLOW.COM' DOSDRIVES='$drives' ./INSTALL.EXE"
  wait_for "Which drive?" || continue
  tmux_ send-keys -t t Enter
  wait_for "Please enter directory name..." || continue
  tmux_ send-keys -t t Enter
  for _ in $(seq 50); do [ -s "$work/slow.pid" ] && break; sleep 0.1; done
  slow=$(cat "$work/slow.pid" 2>/dev/null)
  [ -n "$slow" ] || { fail "the interpreter never ran"; continue; }
  installer=$(pgrep -x -P "$(tmux_ display -t t -p '#{pane_pid}')" INSTALL.EXE)
  kill -$how "$installer"
  if [ $how = TERM ]; then
    wait_for "PROMPT" && ended 143
  else
    wait_for "PROMPT"
    [ "$(cat "$state/exit")" = "EXIT=137" ] || fail "exit: $(cat "$state/exit")"
  fi
  for _ in $(seq 30); do
    state_of=$(awk '{print $3}' "/proc/$slow/stat" 2>/dev/null)
    [ -z "$state_of" ] || [ "$state_of" = Z ] && break
    sleep 0.1
  done
  [ -z "$state_of" ] || [ "$state_of" = Z ] || { fail "the child outlived the installer"; kill -9 "$slow"; }
done

# A whole install from a disk whose archive is damaged: the expander reports
# the CRC mismatch, the report says the installation failed, and so does
# the exit code; the copied archive stays in the target directory.
marker="a member whose packed bytes get damaged on the disk"
printf '%s\n' "$marker" > "$work/DAMAGED.TXT"
# shellcheck disable=SC2086
distribution_disk "$work/bad" -m 2 $files "$work/DAMAGED.TXT"
at=$(grep -obUaF "$marker" "$work/bad/FRNEV041.EXE" | head -1 | cut -d: -f1)
printf 'X' | dd of="$work/bad/FRNEV041.EXE" bs=1 seek="$at" conv=notrunc status=none
rm -rf "$work/c/NEV"
session "damaged disk" 80 25 "cd $work/bad; env -u COMSPEC DOSDRIVES='A=$work/bad;C=$work/c' ./INSTALL.EXE"
wait_for "Which drive?" || exit 1
tmux_ send-keys -t t Enter
wait_for "Please enter directory name..." || exit 1
tmux_ send-keys -t t Enter
wait_for "PROMPT" && ended $failed
tmux_ capture-pane -t t -p -S - | grep -qF "CRC mismatch, file damaged." || fail "no CRC mismatch shown"
screen | grep -qF "To install NEV successfully prepare a disk" || fail "no failure report: $(joined)"
[ -e "$work/c/NEV/FRNEV041.EXE" ] || fail "the copied archive was deleted after a failure"

finish "installer in tmux"
