/*
 * Routes web links through one replaceable opener, which by default passes the URL text to the
 * platform browser call. openWebLink calls the current opener, and setWebLinkOpener swaps it and
 * returns the old one. Both buttons here send their clicks through openWebLink, so a replaced
 * opener also receives them.
 */
#include "velmor/kit/services/web_link.h"

#include "velmor/kit/design/maker_links.h"
#include "velmor/platform/web_browser.h"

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
    // An empty opener restores the system default, so openWebLink never calls an empty function.
    currentOpener() = opener ? std::move (opener) : WebLinkOpener (openWithSystem);
    return previous;
}

void WebLinkButton::clicked()
{
    openWebLink (getURL());
}

LogoLinkButton::LogoLinkButton()
    : juce::Button (MakerLinks::siteCaption)
{
    const juce::String address (MakerLinks::site);
    const auto shownAddress = address.fromFirstOccurrenceOf ("://", false, false);
    setButtonText (shownAddress.toUpperCase());
    setTooltip ("Open " + shownAddress.toLowerCase());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    onClick = [] { openWebLink (juce::URL (MakerLinks::site)); };
}
} // namespace velmor
