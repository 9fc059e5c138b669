#pragma once

#include <string>

namespace velmor::session
{
// A one-line progress bar on standard error, drawn only when that is a
// terminal (a log or a pipe gets nothing).
class ProgressBar
{
public:
    explicit ProgressBar (std::string label);
    ~ProgressBar();

    // 0..1; redraws only when the shown percentage changes.
    void update (double fraction);

    // Completes the line.
    void finish();

private:
    std::string label;
    bool drawing;
    int shown = -1;
};
} // namespace velmor::session
