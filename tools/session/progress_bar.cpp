/*
 * Draws a percentage bar on standard error, overwriting one line with a carriage return.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace velmor::session
{
ProgressBar::ProgressBar (std::string text)
    : label (std::move (text)), drawing (::isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (double fraction)
{
    // Fractions are clamped and truncated: 0.257 shows 25 %, filling 25 × 40 / 100 = 10 cells.
    const int percent = static_cast<int> (std::clamp (fraction, 0.0, 1.0) * 100.0);

    if (! drawing || percent == shown)
        return;

    shown = percent;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf (stderr, "\r%-22s [%s%s] %3d %%", label.c_str(), std::string (static_cast<std::size_t> (filled), '#').c_str(),
                  std::string (static_cast<std::size_t> (width - filled), '.').c_str(), percent);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    // A bar never drawn has nothing to complete; turning drawing off makes later updates and the
    // destructor do nothing.
    if (! drawing || shown < 0)
        return;

    update (1.0);
    std::fputc ('\n', stderr);
    shown = -1;
    drawing = false;
}
} // namespace velmor::session
