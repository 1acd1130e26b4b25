# Builds JUCE from Debian's juce-modules-source without find_package(JUCE):
# the modules we use are copied into the build tree (so that a patch can be
# applied to a copy, never to the installed files) and registered with JUCE's
# own CMake helpers. Everything JUCE is compiled once, into `juce_lib`.
set(HW_JUCE_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5"
    CACHE PATH "JUCE's installed CMake helper files")
set(HW_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE's installed modules")
set(HW_JUCEAIDE "/usr/lib/x86_64-linux-gnu/juce/juceaide" CACHE FILEPATH "JUCE's juceaide")

foreach(required "${HW_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake" "${HW_JUCE_MODULES_DIR}/juce_core/juce_core.h")
  if(NOT EXISTS "${required}")
    message(FATAL_ERROR "JUCE not found (${required}): install the Debian package juce-modules-source")
  endif()
endforeach()

if(NOT TARGET juce::juceaide)
  add_executable(juce::juceaide IMPORTED)
  set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${HW_JUCEAIDE}")
endif()

include("${HW_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${HW_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

set(HW_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils
    juce_dsp juce_cryptography juce_opengl)

# Modules that the project changes, each with its patch (applied with `patch -p1`
# inside the copied module; JUCE's sources use CRLF line endings, so do the patches).
set(HW_JUCE_PATCHES "")
file(GLOB HW_JUCE_PATCH_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch")

set(HW_JUCE_COPY_DIR "${CMAKE_BINARY_DIR}/juce_modules")
find_program(HW_PATCH_EXE patch REQUIRED)

# Re-copy when the module list or the set of patches changes, so a changed patch is never applied
# on top of an already patched copy.
set(_stamp_text "${HW_JUCE_MODULES}\n")
foreach(p IN LISTS HW_JUCE_PATCH_FILES)
  file(SHA256 "${p}" _h)
  string(APPEND _stamp_text "${p}:${_h}\n")
endforeach()
set(_stamp "${HW_JUCE_COPY_DIR}/.patch-stamp")
set(_old_stamp "")
if(EXISTS "${_stamp}")
  file(READ "${_stamp}" _old_stamp)
endif()
if(NOT EXISTS "${HW_JUCE_COPY_DIR}/juce_core" OR NOT _old_stamp STREQUAL _stamp_text)
  file(REMOVE_RECURSE "${HW_JUCE_COPY_DIR}")
  foreach(m IN LISTS HW_JUCE_MODULES)
    file(COPY "${HW_JUCE_MODULES_DIR}/${m}" DESTINATION "${HW_JUCE_COPY_DIR}")
  endforeach()
  foreach(p IN LISTS HW_JUCE_PATCH_FILES)
    # A patch's file name starts with the module it changes, e.g. juce_opengl-context.patch
    get_filename_component(_name "${p}" NAME)
    string(REGEX MATCH "^juce_[a-z_]+[a-z]" _module "${_name}")
    execute_process(COMMAND "${HW_PATCH_EXE}" -p1 --binary --forward --silent -i "${p}"
                    WORKING_DIRECTORY "${HW_JUCE_COPY_DIR}/${_module}"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Applying ${p} to the copied ${_module} failed")
    endif()
  endforeach()
  file(WRITE "${_stamp}" "${_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HW_JUCE_PATCH_FILES})

foreach(m IN LISTS HW_JUCE_MODULES)
  juce_add_module("${HW_JUCE_COPY_DIR}/${m}" ALIAS_NAMESPACE juce)
endforeach()

add_library(juce_lib STATIC)
target_link_libraries(juce_lib
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    juce::juce_cryptography juce::juce_opengl
  PUBLIC
    juce::juce_recommended_config_flags)
target_compile_definitions(juce_lib
  PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Zandrel-Hushwave"
    JUCE_ALSA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JucePlugin_Name="Zandrel-Hushwave"
    JucePlugin_Build_Standalone=1)
target_include_directories(juce_lib PUBLIC ${HW_PKG_CURL_INCLUDE_DIRS} ${HW_PKG_PNG_INCLUDE_DIRS} ${HW_PKG_FREETYPE_INCLUDE_DIRS})
target_link_libraries(juce_lib PUBLIC PkgConfig::HW_PKG_PNG PkgConfig::HW_PKG_JPEG PkgConfig::HW_PKG_ZLIB
                      PkgConfig::HW_PKG_FREETYPE PkgConfig::HW_PKG_ALSA Threads::Threads ${CMAKE_DL_LIBS} GL)
# Whatever the JUCE modules declare (module flags, include paths) is also what
# every consumer of juce_lib must see.
target_compile_definitions(juce_lib INTERFACE $<TARGET_PROPERTY:juce_lib,COMPILE_DEFINITIONS>)
target_include_directories(juce_lib INTERFACE $<TARGET_PROPERTY:juce_lib,INCLUDE_DIRECTORIES>)
# JUCE's own code is not ours to warn about.
target_compile_options(juce_lib PRIVATE -w)
set_target_properties(juce_lib PROPERTIES POSITION_INDEPENDENT_CODE ON)
