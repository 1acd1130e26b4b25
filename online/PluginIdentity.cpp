/*
 * Returns the build's version text from the product version resource header.
 */
#include "online/PluginIdentity.h"

#include "resources/ProductVersion.h"

namespace cmn
{

juce::String PluginIdentity::getVersionText()
{
    return productVersionText;
}

} // namespace cmn
