# Helpers for end-to-end test scripts; sourced inside the world of tools/e2e/world.sh.
# Every helper fails the test (exit 1, with a screenshot) when its expectation is not met.
# Input, pixels, stored plug-in states and window events for the editor: editor.sh (sourced
# at the end of this file).

HW_CLIENT="Zandrel-Hushwave"
HW_TITLE="Zandrel-Hushwave"
HW_CFG_DIR="$HOME/.config/zandrel"
HW_CFG="$HW_CFG_DIR/Zandrel-Hushwave_app.cfg"
HW_PID=""
HW_WID=""
HW_RC=""

hw_log() { echo "[$(date +%T.%N | cut -c1-12)] $*"; }

hw_screenshot() { # <name>: the whole screen as $HW_OUT/<name>.png
    import -window root "$HW_OUT/$1.png" 2>>"$HW_OUT/import.log" || true
}

hw_fail() {
    echo "FAIL: $*" >&2
    hw_screenshot failure
    if [ -n "$HW_PID" ]; then
        # A quit request first: a killed JACK client stalls the synchronous server for long.
        kill "$HW_PID" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$HW_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$HW_PID" 2>/dev/null
    fi
    [ -n "${HW_WATCH_PID:-}" ] && kill "$HW_WATCH_PID" 2>/dev/null
    exit 1
}

hw_expect_eq() { # <actual> <expected> <what>
    [ "$1" = "$2" ] || hw_fail "$3: got '$1', expected '$2'"
    hw_log "ok: $3 = '$1'"
}

hw_start() { # [args...]: starts the program in the background, output to program.log
    "$HW_PROGRAM" "$@" >>"$HW_OUT/program.log" 2>&1 &
    HW_PID=$!
    hw_log "started program, pid $HW_PID"
}

hw_start_in_terminal() { # [args...]: like hw_start, but as a terminal starts it: with SIGINT (its
    # Ctrl+C) at the default, which a script's background job like hw_start's ignores
    env --default-signal=INT "$HW_PROGRAM" "$@" >>"$HW_OUT/program.log" 2>&1 &
    HW_PID=$!
    hw_log "started program as from a terminal, pid $HW_PID"
}

hw_find_window() { # sets HW_WID to the main window shown now; false when there is none
    HW_WID="$("$HW_WMCTL" find "$HW_TITLE" 2>/dev/null)"
}

hw_wait_window() { # [seconds]: waits until the main window is shown and settled; sets HW_WID
    # The program shows its one native window at its final place and size (window_position
    # checks that with hw_watch_windows); the same window and geometry over three looks
    # 0.1 s apart guard against a late change all the same.
    local deadline=$((SECONDS + ${1:-90})) last="" same=0 now settled=0
    while [ $SECONDS -lt $deadline ]; do
        if hw_find_window; then
            now="$HW_WID $("$HW_WMCTL" geometry "$HW_WID" 2>/dev/null)"
            if [ "$now" = "$last" ]; then
                same=$((same + 1))
            else
                same=0
                last="$now"
            fi
            [ $same -ge 2 ] && { settled=1; break; }
        fi
        kill -0 "$HW_PID" 2>/dev/null || hw_fail "program exited before showing its window"
        sleep 0.1
    done
    [ $settled = 1 ] || hw_fail "no settled window titled $HW_TITLE"
    hw_log "window $HW_WID at $("$HW_WMCTL" geometry "$HW_WID")"

    # The window is on screen (black) before its first frame is drawn: pixels read before that
    # are not the program's. Its top-left pixel is the toolbar's, never black once drawn.
    while [ $SECONDS -lt $deadline ]; do
        hw_pixel 0 0
        [ "$HW_PIXEL" = "0 0 0" ] || return 0
        sleep 0.1
    done
    hw_fail "the window was never drawn"
}

hw_geometry() { # prints "x y width height" of the main window
    hw_find_window || hw_fail "no window titled $HW_TITLE"
    "$HW_WMCTL" geometry "$HW_WID"
}

hw_move_window() { # <x> <y>: moves the main window as a user would, until the program has taken
    # the move in (its settings file stores the new position). JUCE puts a new window back where
    # it last knew it when it first paints it, so a move in the window's first moment may be
    # undone, as a user's drag would be: the window is then moved again.
    local deadline=$((SECONDS + 30))
    while [ "$(hw_cfg_get posX) $(hw_cfg_get posY)" != "$1 $2" ]; do
        [ $SECONDS -lt $deadline ] || hw_fail "the move to $1,$2 was not stored (window at $(hw_geometry))"
        if [ "$(hw_geometry | cut -d' ' -f1-2)" != "$1 $2" ]; then
            xdotool windowmove "$HW_WID" "$1" "$2" || hw_fail "xdotool could not move the window"
        fi
        sleep 0.2
    done
    hw_expect_eq "$(hw_geometry | cut -d' ' -f1-2)" "$1 $2" "window position after the move"
}

hw_wait_jack() { # [seconds]: waits until the program's JACK client runs; prints its ports
    "$HW_JACKIO" wait "$HW_CLIENT" "${1:-90}" || hw_fail "JACK client $HW_CLIENT never became active"
}

hw_close() { # closes the main window as a window manager's close button does
    hw_find_window || hw_fail "no window titled $HW_TITLE to close"
    "$HW_WMCTL" close "$HW_WID" || hw_fail "could not send WM_DELETE_WINDOW"
}

hw_wait_exit() { # [seconds]: waits for the program to end; sets HW_RC
    local deadline=$((SECONDS + ${1:-90}))
    while kill -0 "$HW_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || hw_fail "program did not exit"
        sleep 0.1
    done
    set +e
    wait "$HW_PID"
    HW_RC=$?
    set -e
    hw_log "program exited with $HW_RC"
    HW_PID=""
}

hw_close_and_wait() { # closes the window and expects exit code 0
    hw_close
    hw_wait_exit
    hw_expect_eq "$HW_RC" 0 "exit code after close"
}

hw_cfg_get() { # <key>: the "val" of a plain value in the settings file
    [ -f "$HW_CFG" ] || return 0
    sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$HW_CFG"
}

hw_cfg_has() { # <key>: true when the settings file has the key
    [ -f "$HW_CFG" ] && grep -q "<VALUE name=\"$1\"" "$HW_CFG"
}

hw_cfg_write() { # [key=value...]: writes a settings file with these plain values
    mkdir -p "$HW_CFG_DIR"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        local pair
        for pair in "$@"; do
            echo "  <VALUE name=\"${pair%%=*}\" val=\"${pair#*=}\"/>"
        done
        echo '</PROPERTIES>'
    } >"$HW_CFG"
}

hw_cfg_add_xml() { # <key> <xml>: adds a value holding an XML element
    sed -i "s|</PROPERTIES>|  <VALUE name=\"$1\">$2</VALUE>\n</PROPERTIES>|" "$HW_CFG"
}

hw_play_record() { # <signal> <seconds> <name>: records the output to $HW_OUT/<name>.f32
    # Sets HW_XRUNS to the number of xruns the server reported while recording.
    local report
    report="$("$HW_JACKIO" run "$HW_CLIENT" "$1" "$2" "$HW_OUT/$3.f32")" || hw_fail "JACK play/record failed: $report"
    echo "$report"
    HW_XRUNS="$(sed -n 's/.*, \([0-9]*\) xruns$/\1/p' <<<"$report")"
}

hw_expect_audio() { # <name> zeros|sine:<Hz>:<amp> [<settle seconds>]
    "$HW_JACKIO" analyse "$HW_OUT/$1.f32" 2 "$2" "${3:-0}" || hw_fail "recording $1 is not $2"
}

hw_record_expect() { # <signal> <seconds> <name> zeros|sine:<Hz>:<amp> [<settle seconds>]
    # Records and checks; a recording that fails the check while the server reported xruns
    # (a client was late on a loaded machine and lost a block) is made again, 3 times at most.
    local attempt
    for attempt in 1 2 3; do
        hw_play_record "$1" "$2" "$3"
        if "$HW_JACKIO" analyse "$HW_OUT/$3.f32" 2 "$4" "${5:-0}"; then
            return 0
        fi
        [ "${HW_XRUNS:-0}" -gt 0 ] || break
        hw_log "recording $3 failed its check after $HW_XRUNS xruns (attempt $attempt)"
    done
    hw_fail "recording $3 is not $4"
}

hw_peak_memory_mb() { # the program's peak resident memory in MB
    awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$HW_PID/status"
}

source "$(dirname "${BASH_SOURCE[0]}")/editor.sh"
