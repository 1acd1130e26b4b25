#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** The build's identity: version, maker, product, rights notice and the maker's web site.
    Constant data; any thread.
*/
struct PluginIdentity
{
    PluginIdentity() = delete;

    /** The version text of this build, "major.minor.patch" (resources/ProductVersion.h). */
    static juce::String getVersionText();

    static constexpr const char* makerName = "Zandrel";
    /** The product's name without the maker's. */
    static constexpr const char* productName = "Hushwave";
    /** Maker and product joined, as the application calls itself. */
    static constexpr const char* applicationName = "Zandrel-Hushwave";
    static constexpr const char* rightsNotice = "Copyright (c) Zandrel. All rights reserved.";
    /** The maker's web site, opened by the about box's link. */
    static constexpr const char* siteRoot = "https://www.zandrel.example/";
};

} // namespace cmn
