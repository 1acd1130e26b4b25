/*
 * Holds the control's processor and owns its strip; a control without a strip is opaque, and
 * hasValidPicture reports whether a decoded picture exists.
 */
#include "controls/ParamControlBase.h"

#include "processor/PluginProcessor.h"

namespace cmn
{

ParamControlBase::ParamControlBase (PluginProcessor& p, ControlImageStrip* strip)
    : processor (p),
      imageStrip (strip)
{
    setOpaque (imageStrip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

bool ParamControlBase::hasValidPicture() const
{
    return imageStrip != nullptr && imageStrip->getImage().isValid();
}

} // namespace cmn
