# One instance per user: whatever another user (here root, as after a start with sudo) ran or
# left behind does not stop the single-instance guard of an ordinary user, and the two users'
# instances run side by side, each with its own settings. Run as root, the program says on
# standard error that settings, presets and the audio session are then root's.
# Needs real root to become another user; skipped otherwise.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/instance_helpers.sh"

user_uid=65534
setpriv --reuid=$user_uid --regid=$user_uid --clear-groups true 2>/dev/null || {
    echo "cannot run as uid $user_uid here (not real root): skipped"
    exit 77
}
user_home=/var/tmp/hw-user-home
mkdir -p "$user_home"
chown $user_uid:$user_uid "$user_home"
# The user runs a copy where any user can reach it: the build may lie in a folder only root may
# enter (a checkout in a private temporary folder).
user_program=/var/tmp/hw-user-bin/"$(basename "$HW_PROGRAM")"
mkdir -p "$(dirname "$user_program")"
cp "$HW_PROGRAM" "$user_program"
chmod 755 "$(dirname "$user_program")" "$user_program"

start_as_user() { # <log name>: starts the program as the ordinary user; sets HW_PID
    setpriv --reuid=$user_uid --regid=$user_uid --clear-groups env HOME="$user_home" \
        "$user_program" >"$HW_OUT/$1.log" 2>&1 &
    HW_PID=$!
    hw_log "started the program as uid $user_uid, pid $HW_PID"
}

hw_log "root starts and closes the program, leaving what it leaves"
hw_cfg_write shouldMuteInput=1
hw_start
hw_wait_window
hw_close_and_wait
grep -q "runs as root" "$HW_OUT/program.log" || hw_fail "no word on standard error that it ran as root"
hw_log "ok: $(grep "runs as root" "$HW_OUT/program.log" | head -n1)"
ls -la /var/tmp >"$HW_OUT/var-tmp.txt"

hw_log "the ordinary user's first instance"
start_as_user user-first
hw_wait_window
user_pid=$HW_PID

hw_log "the ordinary user's second start"
start_as_user user-second
hw_wait_exit 60
hw_expect_eq "$HW_RC" 0 "exit code of the user's second start"
hw_expect_eq "$(windows)" 1 "windows shown"
grep -q "already running" "$HW_OUT/user-second.log" || hw_fail "the user's second start did not say it: $(cat "$HW_OUT/user-second.log")"
if grep -q "runs as root" "$HW_OUT/user-first.log"; then hw_fail "the ordinary user was told it runs as root"; fi

hw_log "root's instance beside the user's"
hw_start
root_pid=$HW_PID
for _ in $(seq 600); do
    [ "$(windows)" -lt 2 ] || break
    kill -0 "$root_pid" 2>/dev/null || hw_fail "root's instance exited beside the user's"
    sleep 0.1
done
hw_expect_eq "$(windows)" 2 "windows shown"

for pid in $root_pid $user_pid; do
    HW_PID=$pid
    kill -s TERM "$HW_PID"
    hw_wait_exit
    hw_expect_eq "$HW_RC" 0 "exit code of pid $pid after SIGTERM"
done
[ -f "$user_home/.config/zandrel/Zandrel-Hushwave_app.cfg" ] || hw_fail "the user's settings were not stored in the user's HOME"
hw_log "ok: each user's settings in that user's HOME"
