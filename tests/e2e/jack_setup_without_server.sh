# A stored JACK setup while no JACK server runs: the program starts with the default device
# (or none), exits cleanly and keeps the stored setup and every other value.
source "$HW_E2E_LIB"

hw_cfg_write posX=150 posY=60 shouldMuteInput=0
hw_cfg_add_xml audioSetup '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>'
hw_start
hw_wait_window
read -r x y _ < <(hw_geometry)
hw_expect_eq "$x $y" "150 60" "position"
sleep 1
hw_close_and_wait
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "shouldMuteInput kept"
grep -q 'deviceType="JACK"' "$HW_CFG" || hw_fail "stored JACK setup lost: $(cat "$HW_CFG")"
