# HW_SANITIZE: "" (none), "address" (ASan + UBSan) or "thread" (TSan).
# The whole build, JUCE included, is instrumented so that reports are complete.
set(HW_SANITIZE "" CACHE STRING "Sanitizer build: '', 'address' or 'thread'")
if(HW_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HW_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HW_SANITIZE must be '', 'address' or 'thread'")
endif()
