# Damaged settings: the program starts with defaults for what it cannot read, keeps every
# readable value, exits cleanly, and keeps an unreadable settings file as "<name>.bad".
source "$HW_E2E_LIB"

max_mb=400 # the program needs well under this; a damaged "filterState" once cost 1.2 GB

for state in "" "abc" "-1.AAAA" "99999999999.A" "5.A"; do
    hw_log "filterState '$state'"
    rm -rf "$HW_CFG_DIR"
    hw_cfg_write posX=123 posY=77 shouldMuteInput=0 "filterState=$state"
    hw_start
    hw_wait_window
    read -r x y _ < <(hw_geometry)
    hw_expect_eq "$x $y" "123 77" "position read beside filterState '$state'"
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
