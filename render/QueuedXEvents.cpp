#include "render/QueuedXEvents.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>

// Xlib's macros (None, Bool, Status...) must not reach JUCE's headers: they come last.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace juce
{
namespace
{
// JUCE's one X connection: opened before any window and closed only at shutdown.
std::atomic<Display*> renderDisplay { nullptr };
std::atomic<bool> deliveryPosted { false };

bool hasQueuedEvents (Display* display)
{
    // QueuedAlready looks only at Xlib's queue: no round trip, no read from the connection.
    return display != nullptr && XEventsQueued (display, QueuedAlready) > 0;
}
} // namespace

void QueuedXEvents::afterFrame()
{
    auto* display = glXGetCurrentDisplay();
    renderDisplay = display;

    if (hasQueuedEvents (display) && ! deliveryPosted.exchange (true))
        MessageManager::callAsync ([] {
            deliveryPosted = false;
            deliverQueued();
        });
}

void QueuedXEvents::deliverQueued()
{
    auto* display = renderDisplay.load();

    // JUCE's handler for the X connection delivers every queued event and returns once Xlib's
    // queue is empty; it never waits for the connection.
    if (hasQueuedEvents (display))
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}

} // namespace juce
