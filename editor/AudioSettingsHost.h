#pragma once

namespace cmn
{

/** Implemented by the stand-alone shell's component that holds the editor, so the editor's
    parts can reach the audio setup by walking up their parents without knowing the shell.
    Message thread only.
*/
class AudioSettingsHost
{
public:
    virtual ~AudioSettingsHost() = default;

    /** Shows the audio setup (device and input muting) over the editor. */
    virtual void showAudioSettingsOrUnmute() = 0;
};

} // namespace cmn
