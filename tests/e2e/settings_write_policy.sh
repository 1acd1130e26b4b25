# How a store treats the settings file the user arranged:
#  - a file that is a link into a dotfiles folder stays a link, and the file it leads to takes
#    the new values; so does a link whose file is not made yet (a fresh dotfiles checkout); a
#    store cut short there left its temporary file beside that file, and the start removes it;
#  - a 0600 file stays 0600;
#  - a 0444 file is not replaced: the window says once that settings cannot be stored and why,
#    the program goes on and ends normally, and the file keeps its bytes and its mode.
# The change is a click on the first mode switch ("mode" 0 <-> 1).
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"

dotfiles="$HOME/dotfiles/zandrel"
link_text=../../dotfiles/zandrel/app.cfg # as GNU stow makes it, relative
gone_pid="$(cat /proc/sys/kernel/pid_max)" # process ids are below it: no process has it

write_settings() { # <file> [key=value...]: a settings file of the program at that path
    local file="$1"
    shift
    mkdir -p "$(dirname "$file")"
    HW_CFG="$file" hw_cfg_write "$@"
}

start_and_toggle() { # starts, changes the mode once
    hw_start
    hw_wait_window
    toggle_mode
}

hw_log "a settings file that is a link into a dotfiles folder"
rm -rf "$HW_CFG_DIR" "$HOME/dotfiles"
write_settings "$dotfiles/app.cfg" shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=0)"
mkdir -p "$HW_CFG_DIR"
ln -s "$link_text" "$HW_CFG"
leftover=".Zandrel-Hushwave-write-$gone_pid-0123456789abcdef.tmp"
echo '<PROPERTIES/>' >"$dotfiles/$leftover"
start_and_toggle
wait_stored_mode 1 "link: the change reached the dotfiles file"
hw_close_and_wait
[ -L "$HW_CFG" ] || hw_fail "the settings file is no longer a link ($(ls -la "$HW_CFG_DIR"))"
hw_expect_eq "$(readlink "$HW_CFG")" "$link_text" "the link"
hw_expect_eq "$(stored_mode)" 1 "mode in $dotfiles/app.cfg"
[ ! -e "$dotfiles/$leftover" ] || hw_fail "the temporary file a store left in the dotfiles folder is still there"
hw_expect_eq "$(find "$HW_CFG_DIR" "$dotfiles" -name '*.tmp' | wc -l)" 0 "temporary files left"

hw_log "a link to a settings file not made yet"
rm -rf "$HW_CFG_DIR" "$HOME/dotfiles"
mkdir -p "$HW_CFG_DIR" "$dotfiles"
ln -s "$link_text" "$HW_CFG"
hw_start
hw_wait_window
hw_close_and_wait
[ -L "$HW_CFG" ] || hw_fail "the settings file is no longer a link ($(ls -la "$HW_CFG_DIR"))"
[ -f "$dotfiles/app.cfg" ] || hw_fail "no settings file made in the dotfiles folder ($(ls -la "$dotfiles"))"
hw_cfg_has posX || hw_fail "the settings made through the link lack posX"
hw_log "ok: $dotfiles/app.cfg made through the link"

hw_log "a private settings file stays private"
rm -rf "$HW_CFG_DIR" "$HOME/dotfiles"
write_settings "$HW_CFG" shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=0)"
chmod 0600 "$HW_CFG"
start_and_toggle
wait_stored_mode 1 "0600: the change"
hw_close_and_wait
hw_expect_eq "$(stat -c %a "$HW_CFG")" 600 "mode of the settings file"

hw_log "a read-only settings file is not replaced, and the window says why"
rm -rf "$HW_CFG_DIR"
write_settings "$HW_CFG" shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=0)"
chmod 0444 "$HW_CFG"
cp -p "$HW_CFG" "$HW_OUT/read-only.cfg"
mark_log
hw_start
hw_wait_window
# The first store comes within seconds of the start: the window hands over the device setup,
# which this file lacks.
expect_notice "Settings cannot be stored in $HW_CFG: it is read-only." "0444" "read-only"
toggle_mode
sleep 4 # the stores that follow fail as well: no second notice
hw_expect_pixel 295 15 "$BAR" "0444: no second notice" 3
hw_close_and_wait
cmp -s "$HW_CFG" "$HW_OUT/read-only.cfg" || hw_fail "the read-only settings file was changed"
hw_expect_eq "$(stat -c %a "$HW_CFG")" 444 "mode of the read-only settings file"
