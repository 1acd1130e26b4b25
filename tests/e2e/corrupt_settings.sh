# Damaged settings: the program starts with defaults for what it cannot read, keeps every
# readable value, exits cleanly, and keeps an unreadable settings file as "<name>.bad". A
# stored plug-in state it cannot use (in a file that is otherwise fine, as a file from another
# version may be: also one that decodes but whose parameter tree has another tag or holds only
# unknown parameters) is copied with its whole file to "<name>.bad" before the state stored
# next replaces it, and the window and standard error say so.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"

max_mb=400 # the program needs well under this; a damaged "filterState" once cost 1.2 GB

state_of_bytes() { # <python bytes expression>: the stored text of these bytes
    python3 -c 'import os, sys; sys.path.insert(0, os.path.dirname(sys.argv[1])); from hw_state import to_text; print(to_text(eval(sys.argv[2])))' "$HW_STATE_PY" "$1"
}
blob='b"VC2!" + len(x).to_bytes(4, "little") + x + b"\0"' # as the program stores its state

# the "filterState" text | whether the file is copied (an empty value is no stored state)
cases=(
    "|no"
    "abc|yes"
    "-1.AAAA|yes"
    "99999999999.A|yes"
    "5.A|yes"
    "$(state_of_bytes 'b"hello"')|yes"
    "$(state_of_bytes "(lambda x: $blob)(b'<?xml version=\"1.0\"?><other/>')")|yes"
    "$(state_of_bytes "(lambda x: $blob)(b'<?xml version=\"1.0\"?><state><PARAMETERS><PARAM id=\"mode\" value=\"1\"/></PARAMETERS><otherState/></state>')")|yes"
    "$(state_of_bytes "(lambda x: $blob)(b'<?xml version=\"1.0\"?><state><params><PARAM id=\"gain\" value=\"1\"/></params><otherState/></state>')")|yes"
)
for i in "${!cases[@]}"; do
    IFS='|' read -r state copied <<<"${cases[$i]}"
    hw_log "filterState '$state'"
    rm -rf "$HW_CFG_DIR"
    hw_cfg_write posX=123 posY=77 shouldMuteInput=0 "filterState=$state"
    cp "$HW_CFG" "$HW_OUT/damaged.cfg"
    mark_log
    hw_start
    hw_wait_window
    read -r x y _ < <(hw_geometry)
    hw_expect_eq "$x $y" "123 77" "position read beside filterState '$state'"
    if [ "$copied" = yes ]; then
        expect_notice "stored plug-in state in $HW_CFG cannot be read; the file was copied to $HW_CFG.bad" \
            "filterState '$state'" "state-$i"
        cmp -s "$HW_CFG.bad" "$HW_OUT/damaged.cfg" || hw_fail "the file with filterState '$state' was not copied to .bad"
    else
        hw_expect_pixel 295 15 "$BAR" "no notice for filterState '$state'"
        [ ! -e "$HW_CFG.bad" ] || hw_fail "a copy was kept for filterState '$state'"
    fi
    hw_wait_jack >/dev/null
    peak=$(hw_peak_memory_mb)
    [ "$peak" -lt $max_mb ] || hw_fail "peak memory $peak MB with filterState '$state'"
    hw_close_and_wait
    hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "shouldMuteInput kept with filterState '$state'"
done

hw_log "malformed XML"
rm -rf "$HW_CFG_DIR"
mkdir -p "$HW_CFG_DIR"
printf '<?xml version="1.0"?>\n<PROPERTIES>\n  <VALUE name="posX" val="5"\n' >"$HW_CFG"
cp "$HW_CFG" "$HW_OUT/malformed.cfg"
hw_start
hw_wait_window
read -r x y w h < <(hw_geometry)
hw_expect_eq "$x $y" "$((960 - w / 2)) $((540 - h / 2))" "position with malformed settings (centred)"
hw_close_and_wait
cmp -s "$HW_CFG.bad" "$HW_OUT/malformed.cfg" || hw_fail "malformed settings file not kept as .bad"
hw_cfg_has filterState || hw_fail "no new settings file beside the .bad one"
hw_log "ok: kept as $(basename "$HW_CFG").bad"
