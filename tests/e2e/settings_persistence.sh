# Closing writes posX, posY, audioSetup, shouldMuteInput and filterState; a restart
# restores them; SIGTERM and SIGINT (Ctrl+C in the terminal that started the program) are
# quit requests that store them too.
source "$HW_E2E_LIB"

# A stored setup that is not the default one: JACK chosen explicitly, unmuted.
hw_cfg_write posX=345 posY=210 shouldMuteInput=0
hw_cfg_add_xml audioSetup '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>'
audio_setup() { sed -n '/name="audioSetup">/,/<\/VALUE>/p' "$HW_CFG"; }
hw_start
hw_wait_window
hw_wait_jack >/dev/null
hw_close_and_wait
cp "$HW_CFG" "$HW_OUT/after-first-close.cfg"
for key in posX posY audioSetup shouldMuteInput filterState; do
    hw_cfg_has "$key" || hw_fail "settings file lacks $key after close"
done
state="$(hw_cfg_get filterState)"
setup="$(audio_setup)"
grep -q 'deviceType="JACK"' <<<"$setup" || hw_fail "stored JACK setup not written back: $setup"

hw_log "restart: everything stored comes back"
hw_start
hw_wait_window
read -r x y _ < <(hw_geometry)
hw_expect_eq "$x $y" "345 210" "restored position"
hw_wait_jack >/dev/null
hw_record_expect sine:1000:0.25 1.5 restored sine:1000:0.25 0.25
hw_close_and_wait
hw_expect_eq "$(hw_cfg_get filterState)" "$state" "filterState after restart"
hw_expect_eq "$(audio_setup)" "$setup" "audioSetup after restart"
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "shouldMuteInput after restart"

for signal in TERM INT; do
    hw_log "SIG$signal stores the settings like a close"
    hw_cfg_write posX=400 posY=300
    hw_start_in_terminal # where Ctrl+C sends SIGINT
    hw_wait_window
    hw_wait_jack >/dev/null
    kill -s "$signal" "$HW_PID"
    hw_wait_exit
    hw_expect_eq "$HW_RC" 0 "exit code after SIG$signal"
    for key in posX posY audioSetup shouldMuteInput filterState; do
        hw_cfg_has "$key" || hw_fail "settings file lacks $key after SIG$signal"
    done
    hw_expect_eq "$(hw_cfg_get posX) $(hw_cfg_get posY)" "400 300" "position after SIG$signal"
done
