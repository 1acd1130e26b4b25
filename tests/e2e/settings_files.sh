# Settings files the program cannot use never keep it from starting, and the user is told.
#  - A settings file that is not a regular file (a FIFO, a link to /dev/zero, a folder) is set
#    aside as "<name>.bad" without being read; the window opens with the defaults, in bounded
#    memory, and closing stores regular files again.
#  - Settings that cannot be stored (a read-only config folder or HOME) do not stop the start.
#  Each time an overlay in the window names the file or folder and the reason, once, and the
#  same line goes to standard error.
#  - Temporary files left by a store that was cut short are removed at start.
source "$HW_E2E_LIB"

DIMMED="49,57,64" # the toolbar under an overlay's grey at alpha 0.25
BAR="23,33,43"
max_mb=400 # the program needs well under this; a link to /dev/zero once grew by 2 GB/s
plugin_cfg="$HW_CFG_DIR/Zandrel-Hushwave_plugin.cfg"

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

expect_notice() { # <text in the log line> <what>: the overlay is shown and the line was logged
    hw_wait_pixel 295 15 "$DIMMED" "$2: the overlay dims the toolbar" 30 3
    hw_grab "notice-$3"
    grep -F -- "$1" "$HW_OUT/program.log" >/dev/null || hw_fail "$2: no line with '$1' in program.log"
    hw_log "ok: $2: logged '$(grep -F -- "$1" "$HW_OUT/program.log" | tail -n1)'"
    hw_key Escape
    hw_wait_pixel 295 15 "$BAR" "$2: the overlay closes" 30 3
    sleep 1
    hw_expect_pixel 295 15 "$BAR" "$2: shown once" 3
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
    : >"$HW_OUT/program.log"
    hw_start
    wait_window_in_memory
    expect_notice "$file" "$name" "$name"
    [ "$kind" "$file.bad" ] || hw_fail "$name: $file.bad is not the set-aside file ($(ls -la "$HW_CFG_DIR"))"
    hw_close_and_wait
    [ -f "$file" ] && [ ! -L "$file" ] || hw_fail "$name: no regular settings file after close"
    hw_log "ok: $name set aside as $(basename "$file").bad, regular file stored at close"
done

# A folder that cannot be written: bind-mounted read-only (root writes anywhere else).
for name in config-folder home; do
    hw_log "case $name read-only"
    rm -rf "$HW_CFG_DIR"
    if [ "$name" = home ]; then
        folder="$HOME"
    else
        folder="$HW_CFG_DIR"
        mkdir -p "$folder"
    fi
    mount --bind "$folder" "$folder"
    mount -o remount,ro,bind "$folder" "$folder"
    : >"$HW_OUT/program.log"
    hw_start
    wait_window_in_memory
    expect_notice "$HW_CFG_DIR" "$name read-only" "$name"
    hw_close_and_wait
    umount "$folder"
    [ ! -e "$HW_CFG" ] || hw_fail "$name: a settings file appeared in a read-only folder"
done

hw_log "temporary files of an interrupted store are removed at start"
rm -rf "$HW_CFG_DIR"
hw_cfg_write shouldMuteInput=1
stale=(Zandrel-Hushwave_app_temp1a2b3c4d.cfg Zandrel-Hushwave_plugin_tempffffffff.cfg Zandrel-Hushwave_app_temp0.cfg)
others=(Zandrel-Hushwave_app_template.cfg Zandrel-Hushwave_app_temp1a2b.cfg.txt notes_temp1a2b.cfg)
for f in "${stale[@]}" "${others[@]}"; do echo '<PROPERTIES/>' >"$HW_CFG_DIR/$f"; done
hw_start
hw_wait_window
for f in "${stale[@]}"; do [ ! -e "$HW_CFG_DIR/$f" ] || hw_fail "$f left after the start"; done
for f in "${others[@]}"; do [ -e "$HW_CFG_DIR/$f" ] || hw_fail "$f (not a temporary settings file) removed"; done
hw_log "ok: removed ${stale[*]}; kept ${others[*]}"
hw_close_and_wait
