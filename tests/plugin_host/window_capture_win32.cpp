/*
 * Windows body of captureWindow: copies the client area of the component's native window, child
 * windows included, from its device context into a top-down 32-bit DIB section, then converts it
 * to an RGB juce::Image. It returns an invalid image when there is no peer, the window is hidden,
 * or its area is empty.
 */
#include "plugin_host/window_capture.h"

#include <windows.h>

namespace velmor::testing
{
juce::Image captureWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};
    const auto window = static_cast<HWND> (peer->getNativeHandle());
    RECT area {};
    if (! ::IsWindowVisible (window) || ! ::GetClientRect (window, &area) || area.right <= 0 || area.bottom <= 0)
        return {};
    const int width = area.right;
    const int height = area.bottom;

    // The client area as shown, child windows (the plug-in's own) included,
    // copied into a bitmap of known layout.
    juce::Image result;
    HDC source = ::GetDC (window);
    HDC memory = ::CreateCompatibleDC (source);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
    {
        const auto previous = ::SelectObject (memory, bitmap);
        if (::BitBlt (memory, 0, 0, width, height, source, 0, 0, SRCCOPY | CAPTUREBLT))
        {
            ::GdiFlush();
            result = juce::Image (juce::Image::RGB, width, height, false);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            const auto* row = static_cast<const juce::uint8*> (bits);
            // Each 32-bit row is exactly width * 4 bytes, already aligned, so the row stride needs
            // no padding.
            for (int y = 0; y < height; ++y, row += width * 4)
                for (int x = 0; x < width; ++x)
                    pixels.setPixelColour (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }
        ::SelectObject (memory, previous);
        ::DeleteObject (bitmap);
    }
    ::DeleteDC (memory);
    ::ReleaseDC (window, source);
    return result;
}
} // namespace velmor::testing
