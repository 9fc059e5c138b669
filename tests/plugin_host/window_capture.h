#pragma once

// What a window shows on the display, read back from the display itself (the
// X server on Linux, the window's device context on Windows): a plug-in's
// editor paints into a window of its own inside the host's, which no
// snapshot of the host's components would see. One body per system
// (window_capture_x11.cpp, window_capture_win32.cpp).

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::testing
{
// The pixels of the component's window as shown, or an invalid image when
// it is not on the desktop or cannot be read.
juce::Image captureWindow (juce::Component& onDesktop);
} // namespace velmor::testing
