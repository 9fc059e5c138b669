#include "velmor/console/console_watch.h"

#include "compare_link.h"
#include "tone_link.h"

namespace velmor::console
{
ConsoleWatch watchConsole (std::uint64_t consoleId)
{
    ConsoleWatch view;
    CompareLink compare (CompareLink::Watch {}, consoleId);
    view.compare = compare.getStatus();
    view.strips = compare.getPreActivity (view.compare);

    // Read as a channel strip reads it, owning no entry.
    const ToneLink tone ("", false);
    view.tone = tone.read (consoleId);
    return view;
}
} // namespace velmor::console
