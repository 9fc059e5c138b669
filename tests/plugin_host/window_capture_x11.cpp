/*
 * X11 body of captureWindow: opens a display connection of its own and reads the component's
 * window with XGetImage, only when the window is viewable. It then converts each pixel into an RGB
 * juce::Image. The connection is closed on every path once it has opened, and an invalid image
 * means no peer, no display, or a window that is not shown.
 */
#include "plugin_host/window_capture.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmor::testing
{
juce::Image captureWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    // The peer's native handle carries the X window id as a pointer-sized value.
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        // The window's area with everything inside it, the plug-in's own
        // window included.
        if (XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                       AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto value = XGetPixel (image, x, y);
                    // Each channel is masked, then shifted down by 16, 8 or 0. With masks
                    // 0xff0000, 0x00ff00 and 0x0000ff, pixel 0x336699 gives red 0x33, green 0x66
                    // and blue 0x99.
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & image->red_mask) >> 16),
                                                               (juce::uint8) ((value & image->green_mask) >> 8),
                                                               (juce::uint8) (value & image->blue_mask)));
                }
            // The image is freed while the display is still open.
            XDestroyImage (image);
        }
    }
    XCloseDisplay (display);
    return result;
}
} // namespace velmor::testing
