# Shared by the installer's tmux tests; source it after tmux_session.sh.
#
# distribution_disk FOLDER [PACKER OPTIONS] FILE...: FOLDER becomes a
# distribution disk: FRNEV041.EXE made with packer from the FILEs, beside
# INSTALL.EXE and COMMAND.COM from $bin.  Ends the test when packer fails.
distribution_disk() {
  local folder=$1
  shift
  mkdir -p "$folder"
  "$bin/packer" a "$work/disk.arc" "$@" >/dev/null || { echo "packer a failed"; exit 1; }
  "$bin/packer" sfx --name FRNEV041.EXE "$work/disk.arc" "$folder/FRNEV041.EXE" >/dev/null ||
    { echo "packer sfx failed"; exit 1; }
  rm -f "$work/disk.arc"
  cp "$bin/INSTALL.EXE" "$bin/COMMAND.COM" "$folder/"
}
