# With "shouldMuteInput" stored false a sine reaches the processor, whose default
# settings pass it unchanged once its start-up ramps have settled.
source "$HW_E2E_LIB"

hw_cfg_write shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
hw_record_expect sine:997:0.5 2 unmuted sine:997:0.5 0.25 # after the processor's start-up ramps
hw_close_and_wait
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "stored input muting"
