# Sets HW_PRODUCT_VERSION from resources/ProductVersion.h, the one place the version is
# written, so project(VERSION) and the program always agree. Runs before project().
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../resources/ProductVersion.h" _hw_version_line
     REGEX "productVersionText = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" HW_PRODUCT_VERSION "${_hw_version_line}")
if(NOT HW_PRODUCT_VERSION)
  message(FATAL_ERROR "resources/ProductVersion.h does not hold a major.minor.patch version text")
endif()
