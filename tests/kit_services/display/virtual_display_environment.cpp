#include <gtest/gtest.h>

#include <iterator>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace
{
// A desktop's window manager interns the window-manager atoms a toolkit asks
// for; a bare virtual display has none of them, and JUCE would then hand the
// server atom 0 (a fatal X error) when it puts a window up. Interning them
// once makes the display look like a desktop session. The launcher starts
// Xvfb with -noreset, so they outlive this connection.
class VirtualDisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display (run under scripts/with-virtual-display.sh)";

        char* names[] = { (char*) "WM_PROTOCOLS", (char*) "WM_TAKE_FOCUS", (char*) "WM_DELETE_WINDOW", (char*) "_NET_WM_PING",
                          (char*) "WM_CHANGE_STATE", (char*) "WM_STATE", (char*) "_NET_WM_USER_TIME",
                          (char*) "_NET_ACTIVE_WINDOW", (char*) "_NET_WM_PID", (char*) "_NET_WM_WINDOW_TYPE",
                          (char*) "_NET_WM_WINDOW_TYPE_NORMAL", (char*) "_NET_WM_STATE", (char*) "_NET_WM_STATE_HIDDEN",
                          (char*) "_NET_WM_STATE_SKIP_TASKBAR", (char*) "_NET_FRAME_EXTENTS", (char*) "_NET_WORKAREA",
                          (char*) "_MOTIF_WM_HINTS", (char*) "UTF8_STRING", (char*) "CLIPBOARD", (char*) "TARGETS" };
        Atom atoms[std::size (names)] {};
        XInternAtoms (display, names, (int) std::size (names), False, atoms);
        XSync (display, False);
        XCloseDisplay (display);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new VirtualDisplayEnvironment());
} // namespace
