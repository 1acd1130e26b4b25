#pragma once

// The build's version text, "major.minor.patch". The one place it is written: the top
// CMakeLists.txt reads it from here for project(VERSION), and the application, the main
// menu, the about box and the update check all show or compare this constant.
namespace cmn
{
inline constexpr const char* productVersionText = "1.4.0";
} // namespace cmn
