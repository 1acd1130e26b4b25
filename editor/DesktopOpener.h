#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** Opens a folder, file or URL with the desktop's default handler ("xdg-open" found on PATH).
    The target goes to the handler as one argument and never through a shell, so quotes, "$(...)"
    or ";" in a path or URL are only characters. The handler runs detached: no zombie is left
    behind and the caller does not wait for it. Any thread.
*/
class DesktopOpener
{
public:
    /** False when no handler is found on PATH or it could not be started. */
    static bool open (const juce::String& target);

    /** The handler's name, looked up on PATH at each call. */
    static constexpr const char* handlerName = "xdg-open";
};

} // namespace cmn
