#pragma once

#include "controls/ControlImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{

class PluginProcessor;

/** Base of the picture-drawn parameter controls: the processor whose parameter tree the control
    binds to, and the film strip the control draws (owned; may be null, and then the control is
    opaque and paints as a plain framework control). The base paints nothing: its child slider
    or button covers the whole bounds and draws the strip. Message thread only. */
class ParamControlBase : public juce::Component
{
public:
    /** Takes ownership of strip. */
    ParamControlBase (PluginProcessor& processor, ControlImageStrip* strip);
    ~ParamControlBase() override;

    PluginProcessor& getProcessor() const noexcept { return processor; }

    /** The control's strip, or null. Its relativeBounds place the control in its panel. */
    ControlImageStrip* getImageStrip() const noexcept { return imageStrip.get(); }

    /** True when the strip's picture decoded, i.e. the control draws from it. */
    bool hasValidPicture() const;

protected:
    PluginProcessor& processor;
    std::unique_ptr<ControlImageStrip> imageStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlBase)
};

} // namespace cmn
