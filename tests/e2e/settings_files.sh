# Settings files the program cannot use never keep it from starting, and the user is told.
#  - A settings file that is not a regular file (a FIFO, a link to /dev/zero, a folder) is set
#    aside as "<name>.bad" without being read; the window opens with the defaults, in bounded
#    memory, and closing stores regular files again.
#  - Settings that cannot be stored (a read-only config folder or HOME, a settings folder that
#    is a file) do not stop the start.
#  Each time an overlay in the window names the file or folder and the reason, once, and the
#  same line goes to standard error; a path too long for one line is broken over lines.
#  - Temporary files left by a store that was cut short are removed at start; nothing else is.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"

max_mb=400 # the program needs well under this; a link to /dev/zero once grew by 2 GB/s

wait_window_in_memory() { # like hw_wait_window, but fails at once when memory runs away
    local deadline=$((SECONDS + 30)) rss
    while [ $SECONDS -lt $deadline ]; do
        rss=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$HW_PID/status" 2>/dev/null || echo 0)
        [ "${rss:-0}" -lt $max_mb ] || hw_fail "memory grew to $rss MB before the window appeared"
        hw_find_window && { hw_wait_window; return 0; }
        kill -0 "$HW_PID" 2>/dev/null || hw_fail "program exited before showing its window"
        sleep 0.1
    done
    hw_fail "no window within 30 s"
}

start_with_notice() { # <case> <text the notice names>: starts with a fresh log, expects the notice
    : >"$HW_OUT/program.log"
    hw_start
    wait_window_in_memory
    expect_notice "$2" "$1" "$1"
}

# name | how the settings file is made | the file | test on the set-aside file
cases=(
    "app-fifo|mkfifo \"\$HW_CFG\"|$HW_CFG|-p"
    "plugin-fifo|mkfifo \"$plugin_cfg\"|$plugin_cfg|-p"
    "app-dev-zero|ln -s /dev/zero \"\$HW_CFG\"|$HW_CFG|-L"
    "app-folder|mkdir \"\$HW_CFG\"|$HW_CFG|-d"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name make file kind <<<"$entry"
    hw_log "case $name"
    rm -rf "$HW_CFG_DIR"
    mkdir -p "$HW_CFG_DIR"
    eval "$make"
    start_with_notice "$name" "$file"
    [ "$kind" "$file.bad" ] || hw_fail "$name: $file.bad is not the set-aside file ($(ls -la "$HW_CFG_DIR"))"
    hw_close_and_wait
    [ -f "$file" ] && [ ! -L "$file" ] || hw_fail "$name: no regular settings file after close"
    hw_log "ok: $name set aside as $(basename "$file").bad, regular file stored at close"
done

# A folder that cannot be written: bind-mounted read-only (root writes anywhere else). A FIFO
# there cannot be set aside: it is never opened (opening it would wait for a writer for ever),
# the settings live in memory, and it is still there after the close.
# name | the read-only folder | what it holds | the text the notice must name
cases=(
    "config-folder|$HW_CFG_DIR||$HW_CFG_DIR"
    "home|$HOME||$HW_CFG_DIR"
    "app-fifo-in-config-folder|$HW_CFG_DIR|$HW_CFG|$HW_CFG is not a regular file"
    "plugin-fifo-in-config-folder|$HW_CFG_DIR|$plugin_cfg|$plugin_cfg is not a regular file"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name folder fifo text <<<"$entry"
    hw_log "case $name read-only"
    rm -rf "$HW_CFG_DIR"
    [ "$folder" = "$HOME" ] || mkdir -p "$folder"
    [ -z "$fifo" ] || mkfifo "$fifo"
    mount --bind "$folder" "$folder"
    mount -o remount,ro,bind "$folder" "$folder"
    start_with_notice "$name" "$text"
    hw_close_and_wait
    umount "$folder"
    if [ -n "$fifo" ]; then
        [ -p "$fifo" ] || hw_fail "$name: the FIFO is gone after the close ($(ls -la "$HW_CFG_DIR"))"
        [ "$(find "$HW_CFG_DIR" -type f | wc -l)" -eq 0 ] || hw_fail "$name: a file appeared in a read-only folder"
    else
        [ ! -e "$HW_CFG" ] || hw_fail "$name: a settings file appeared in a read-only folder"
    fi
done

# A settings folder that is a file: one notice with one reason, which also stands for the
# single-instance guard that cannot be had there; the stores that fail after it add none.
hw_log "case settings folder is a file"
rm -rf "$HW_CFG_DIR"
printf 'not a folder\n' >"$HW_CFG_DIR"
: >"$HW_OUT/program.log"
hw_start
wait_window_in_memory
sleep 3 # past the first stores, which fail
expect_notice "Settings cannot be stored in $HW_CFG_DIR:" "settings folder is a file" "folder-is-a-file"
hw_close_and_wait
grep -q "$HW_CFG_DIR: it is not a folder" "$HW_OUT/program.log" || hw_fail "the reason not said: $(cat "$HW_OUT/program.log")"
hw_expect_eq "$(cat "$HW_CFG_DIR")" "not a folder" "the file in the settings folder's place"
rm -f "$HW_CFG_DIR"

# A notice names a path wider than itself in full, broken over lines: two paths that differ
# only at their end read differently (the notice once cut them at its edge, where both looked
# the same). The text region of each notice is compared.
long_folder="$HOME/$(printf 'a-folder-with-a-long-name-%.0s' {1..6})"
for tail in 1 2; do
    home="$long_folder$tail"
    mkdir -p "$home/.config/zandrel"
    mkfifo "$home/.config/zandrel/Zandrel-Hushwave_app.cfg"
    : >"$HW_OUT/program.log"
    HOME="$home" hw_start
    wait_window_in_memory
    hw_wait_pixel 295 15 "$DIMMED" "long path $tail: the overlay dims the toolbar" 30 3
    sleep 0.5
    hw_grab "long-path-$tail" 208 120 560 360
    hw_close_and_wait
done
differing="$(compare -metric AE "$HW_OUT/long-path-1.png" "$HW_OUT/long-path-2.png" null: 2>&1 || true)"
[ "${differing%% *}" != 0 ] || hw_fail "two long paths that differ at their end look the same in the notice"
hw_log "ok: the two long paths look different ($differing pixels differ)"

# Only what the program itself left is removed at start: its temporary files (of stores and of
# ".bad" copies, ".Zandrel-Hushwave-write-<writer's process id>-<16 hex digits>.tmp", and the
# form older versions gave them, ".<settings file>.<process id>-<8 hex digits>.tmp") whose
# writer no longer runs, or that were left before the system started (after a power cut the
# process id may be another process's). Files of other names stay, even those that look like
# a temporary file of JUCE's, and so does a fresh one whose writer still runs.
hw_log "stale temporary files of the program are removed at start, nothing else"
rm -rf "$HW_CFG_DIR"
hw_cfg_write shouldMuteInput=1
gone_pid="$(cat /proc/sys/kernel/pid_max)" # process ids are below it: no process has it
live_pid=$$ # this script
stale=(".Zandrel-Hushwave_app.cfg.$gone_pid-0123abcd.tmp" ".Zandrel-Hushwave_plugin.cfg.$gone_pid-ffffffff.tmp"
    ".Zandrel-Hushwave_app.cfg.bad.$gone_pid-0123abcd.tmp" ".Zandrel-Hushwave-write-$gone_pid-0123456789abcdef.tmp")
before_boot=".Zandrel-Hushwave-write-$live_pid-00000000deadbeef.tmp" # its writer's id now another process's
others=(Zandrel-Hushwave_app_temp1.cfg Zandrel-Hushwave_plugin_tempcafe.cfg Zandrel-Hushwave_app_temp1a2b3c4d.cfg
    Zandrel-Hushwave_app_template.cfg notes_temp1a2b.cfg ".Zandrel-Hushwave_app.cfg.$live_pid-0123abcd.tmp"
    ".Zandrel-Hushwave_app.cfg.$gone_pid-0123abcd.tmp.txt" ".Zandrel-Hushwave_app.cfg.$gone_pid-0123ABCD.tmp"
    ".notes.cfg.$gone_pid-0123abcd.tmp" ".Zandrel-Hushwave-write-notes.tmp")
for f in "${stale[@]}" "$before_boot" "${others[@]}"; do echo '<PROPERTIES/>' >"$HW_CFG_DIR/$f"; done
touch -d "@$(($(awk '/^btime/ { print $2 }' /proc/stat) - 60))" "$HW_CFG_DIR/$before_boot"
stale+=("$before_boot")
hw_start
hw_wait_window
for f in "${stale[@]}"; do [ ! -e "$HW_CFG_DIR/$f" ] || hw_fail "$f left after the start"; done
for f in "${others[@]}"; do [ -e "$HW_CFG_DIR/$f" ] || hw_fail "$f (not a stale temporary file of the program) removed"; done
hw_log "ok: removed ${stale[*]}; kept ${others[*]}"
hw_close_and_wait
