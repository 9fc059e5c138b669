#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmor
{
/** What opens a web address; returns whether the request was started. */
using WebLinkOpener = std::function<bool (const juce::URL&)>;

/** Opens a web address in the user's browser through the current opener
    (the system's browser unless replaced). Message thread. */
bool openWebLink (const juce::URL& address);

/** Replaces the opener (tests record addresses instead of starting a
    browser); an empty function restores the system's. Returns the previous. */
WebLinkOpener setWebLinkOpener (WebLinkOpener opener);

/** A hyperlink that opens its address through openWebLink. */
class WebLinkButton : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;

protected:
    void clicked() override;
};
} // namespace velmor

namespace velmor
{
/** The invisible click area over an editor's painted signature and product
    name: draws nothing, shows a pointing hand, opens the maker's site. Its
    text is the site's address in capitals; the editor names it. */
class LogoLinkButton : public juce::Button
{
public:
    LogoLinkButton();
    void paintButton (juce::Graphics&, bool, bool) override {}
};
} // namespace velmor
