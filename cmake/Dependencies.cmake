# Every system library the build needs, checked up front so that a missing
# -dev package fails here with its name instead of as a confusing compile error.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(hw_require_pkg var module debian_package)
  pkg_check_modules(${var} IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${var}_FOUND)
    message(FATAL_ERROR "Missing ${module}: install the Debian package ${debian_package}")
  endif()
endfunction()

hw_require_pkg(HW_PKG_ALSA alsa libasound2-dev)
hw_require_pkg(HW_PKG_JACK jack libjack-jackd2-dev)
hw_require_pkg(HW_PKG_FREETYPE freetype2 libfreetype-dev)
hw_require_pkg(HW_PKG_X11 x11 libx11-dev)
hw_require_pkg(HW_PKG_XEXT xext libxext-dev)
hw_require_pkg(HW_PKG_XRANDR xrandr libxrandr-dev)
hw_require_pkg(HW_PKG_XINERAMA xinerama libxinerama-dev)
hw_require_pkg(HW_PKG_XCURSOR xcursor libxcursor-dev)
hw_require_pkg(HW_PKG_GL gl libgl-dev)
hw_require_pkg(HW_PKG_CURL libcurl libcurl4-gnutls-dev)
hw_require_pkg(HW_PKG_PNG libpng libpng-dev)
hw_require_pkg(HW_PKG_JPEG libjpeg libjpeg-dev)
hw_require_pkg(HW_PKG_ZLIB zlib zlib1g-dev)

