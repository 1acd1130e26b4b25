// hw-wmctl: what a window manager would do, for the end-to-end tests.
//   hw-wmctl atoms             intern WM_PROTOCOLS, WM_DELETE_WINDOW and WM_STATE, as a window
//                              manager has them (run on a fresh display before a program starts,
//                              else JUCE ignores close requests and never sees itself minimised)
//   hw-wmctl find <title>      print the id of the first top-level window with that exact
//                              title (exit 1 when there is none)
//   hw-wmctl geometry <id>     print "x y width height" of the window on the root window
//   hw-wmctl close <id>        send WM_DELETE_WINDOW, as a window manager's close button does
//   hw-wmctl iconify <id>      minimise the window as a window manager does: WM_STATE becomes
//                              IconicState and the window is unmapped
//   hw-wmctl restore <id>      the reverse: WM_STATE NormalState, the window mapped again
//   hw-wmctl screen            print "width height" of the default screen
//   hw-wmctl watch             until killed, print one line per change of a top-level window
//                              (a child of the root window), after a first line "ready" once
//                              it listens: "<ms> <event> <id> <x> <y> <width> <height>" with
//                              event create|map|unmap|configure|destroy, ms counted from the
//                              start and the geometry the window has after the event, and
//                              "<ms> activate <id> ..." when a client asks for that window to
//                              be activated (_NET_ACTIVE_WINDOW, sent to the root window)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: hw-wmctl atoms | find <title> | geometry <id> | close <id> | iconify <id> | restore <id> | screen | watch\n");
    return 2;
}

// The raw bytes of a text property, whatever its encoding (JUCE writes UTF8_STRING).
std::string textProperty (Display* display, Window window, const char* name)
{
    const Atom property = XInternAtom (display, name, True);
    if (property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
            &after, &data) == Success &&
        data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<char*> (data), count);
        XFree (data);
    }
    return text;
}

std::string windowTitle (Display* display, Window window)
{
    const auto title = textProperty (display, window, "_NET_WM_NAME");
    return title.empty() ? textProperty (display, window, "WM_NAME") : title;
}

Window findWindow (Display* display, Window parent, const std::string& title, int depth)
{
    Window root = None, parentOut = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return None;

    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable && windowTitle (display, children[i]) == title)
            found = children[i];
    }
    for (unsigned int i = 0; i < count && found == None && depth > 0; ++i)
        found = findWindow (display, children[i], title, depth - 1);

    if (children != nullptr)
        XFree (children);
    return found;
}
// Lists the root window's children as the X server reports their changes, so that a test
// sees a window that exists for a few milliseconds only. Never returns.
[[noreturn]] void watchTopLevelWindows (Display* display)
{
    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::map<Window, Geometry> windows;
    const auto start = std::chrono::steady_clock::now();
    const auto remember = [&windows] (const auto& e) {
        windows[e.window] = { e.x, e.y, e.width, e.height };
        return e.window;
    };

    const Atom activeWindow = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);

    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
    std::printf ("ready\n");

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);

        const char* name = nullptr;
        Window window = None;
        switch (event.type)
        {
            case CreateNotify:
                name = "create";
                window = remember (event.xcreatewindow);
                break;
            case ConfigureNotify:
                name = "configure";
                window = remember (event.xconfigure);
                break;
            case MapNotify:
                name = "map";
                window = event.xmap.window;
                break;
            case UnmapNotify:
                name = "unmap";
                window = event.xunmap.window;
                break;
            case DestroyNotify:
                name = "destroy";
                window = event.xdestroywindow.window;
                break;
            case ClientMessage:
                if (event.xclient.message_type != activeWindow)
                    continue;
                name = "activate";
                window = event.xclient.window;
                break;
            default:
                continue;
        }

        const auto& g = windows[window];
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::printf ("%.1f %s %lu %d %d %d %d\n", ms, name, window, g.x, g.y, g.width, g.height);
    }
}
// WM_STATE as a window manager keeps it: the state and no icon window.
void setWmState (Display* display, Window window, long state)
{
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    const long data[2] = { state, static_cast<long> (None) };
    XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (data), 2);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "hw-wmctl: cannot open display\n");
        return 3;
    }

    const std::string command = argv[1];
    int rc = 0;

    if (command == "atoms")
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XInternAtom (display, "WM_STATE", False);
        XSync (display, False);
    }
    else if (command == "screen")
    {
        std::printf ("%d %d\n", DisplayWidth (display, DefaultScreen (display)),
            DisplayHeight (display, DefaultScreen (display)));
    }
    else if (command == "watch")
    {
        watchTopLevelWindows (display);
    }
    else if (command == "find" && argc == 3)
    {
        const Window window = findWindow (display, DefaultRootWindow (display), argv[2], 2);
        if (window == None)
            rc = 1;
        else
            std::printf ("%lu\n", window);
    }
    else if ((command == "iconify" || command == "restore") && argc == 3)
    {
        const Window window = std::strtoul (argv[2], nullptr, 0);
        const bool iconify = command == "iconify";
        setWmState (display, window, iconify ? IconicState : NormalState);
        if (iconify)
            XUnmapWindow (display, window);
        else
            XMapWindow (display, window);
        XSync (display, False);
    }
    else if ((command == "geometry" || command == "close") && argc == 3)
    {
        const Window window = std::strtoul (argv[2], nullptr, 0);
        if (command == "geometry")
        {
            XWindowAttributes attributes;
            Window child = None;
            int x = 0, y = 0;
            if (XGetWindowAttributes (display, window, &attributes) == 0 || XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
                rc = 1;
            else
                std::printf ("%d %d %d %d\n", x, y, attributes.width, attributes.height);
        }
        else
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            rc = XSendEvent (display, window, False, NoEventMask, &event) != 0 ? 0 : 1;
            XSync (display, False);
        }
    }
    else
    {
        rc = usage();
    }

    XCloseDisplay (display);
    return rc;
}
