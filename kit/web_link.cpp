/*
 * Keeps one replaceable link opener that defaults to the platform browser, and sends openWebLink
 * and WebLinkButton clicks through it. setWebLinkOpener returns the previous opener and treats an
 * empty one as a request for the default.
 */
#include "kit/web_link.h"

#include "platform/web_browser.h"

namespace velmor
{
namespace
{
bool openWithSystem (const juce::URL& address)
{
    return platform::openInBrowser (address.toString (true).toStdString());
}

WebLinkOpener& currentOpener()
{
    static WebLinkOpener opener = openWithSystem;
    return opener;
}
} // namespace

bool openWebLink (const juce::URL& address)
{
    return currentOpener() (address);
}

WebLinkOpener setWebLinkOpener (WebLinkOpener opener)
{
    auto previous = std::move (currentOpener());
    currentOpener() = opener ? std::move (opener) : WebLinkOpener (openWithSystem);
    return previous;
}

void WebLinkButton::clicked()
{
    openWebLink (getURL());
}
} // namespace velmor
