#include "online/PluginIdentity.h"

namespace cmn
{

juce::String PluginIdentity::getVersionText()
{
    return "1.4.0";
}

} // namespace cmn
