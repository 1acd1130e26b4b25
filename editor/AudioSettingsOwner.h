#pragma once

namespace juce
{
class Component;
}

namespace cmn
{

/** Implemented by the stand-alone program's main window, which owns the audio device: the editor
    finds it among its parents to open the audio settings. A plug-in host has none.
*/
class AudioSettingsOwner
{
public:
    virtual ~AudioSettingsOwner() = default;

    /** Message thread: shows the audio settings over the given component (the editor). */
    virtual void showAudioSettingsDialog (juce::Component* parent) = 0;
};

} // namespace cmn
