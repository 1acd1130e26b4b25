# A stored state with the bypass on and "in_level" at 0.5 (-7.86 dB, a gain of 0.4044):
# with the input unmuted, a 0.5 sine comes out at 0.5 x 0.4044 = 0.2022 peak. The state is
# in effect from the first block on, before the message loop has run, so nothing is
# skipped at the start of the recording.
source "$HW_E2E_LIB"

hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text bypass=1 in_level=0.5)"
hw_start
hw_wait_window
hw_wait_jack >/dev/null
hw_play_record sine:997:0.5 2 bypass_level
hw_expect_audio bypass_level sine:997:0.2022 0
hw_close_and_wait
