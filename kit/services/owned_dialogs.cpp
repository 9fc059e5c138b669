/*
 * Keeps alert windows and one popup menu owned by an object so none outlives it. Windows come from
 * create() and are shown by open(); every click, shortcut key or outside choose() then ends in
 * Window::choose, which reports the result at most once and ends the modal state, and the modal
 * callback asks the owner to release the window. Callbacks hold a weak reference to a token
 * pointing at the owner, which the destructor clears, so a late callback does nothing.
 */
#include "velmor/kit/services/owned_dialogs.h"

namespace velmor
{
class OwnedDialogs::Window : public juce::AlertWindow
{
public:
    Window (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
        : juce::AlertWindow (title, message, icon)
    {
    }

    ResultHandler onResult;
    bool chosen = false;

    void choose (int result)
    {
        // The result reaches onResult at most once, even if a click and a key both arrive or
        // closeAll has already ended the dialog.
        if (chosen)
            return;

        chosen = true;
        if (onResult)
            onResult (result, *this);

        if (isCurrentlyModal (false))
            exitModalState (result);
        setVisible (false);
    }

    void takeOverButtons()
    {
        // The result becomes the button's command ID; only buttons already added are seen, so
        // open() must follow the caller's addButton calls.
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->onClick = [this, button] { choose (button->getCommandID()); };
    }

    // The window's own handling of shortcut keys posts a click for later; a
    // choice made by key is acted on at once, as a click is.
    bool keyPressed (const juce::KeyPress& key) override
    {
        juce::Array<juce::TextButton*> buttons;
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button);

        for (auto* button : buttons)
        {
            if (button->isRegisteredForShortcut (key))
            {
                choose (button->getCommandID());
                return true;
            }
        }

        // Registered shortcuts win, so a button claiming Escape keeps its own ID; bare Escape
        // otherwise gives 0, and Return picks the only button when there is one.
        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            choose (0);
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::returnKey) && buttons.size() == 1)
        {
            choose (buttons.getFirst()->getCommandID());
            return true;
        }

        return false;
    }
};

OwnedDialogs::OwnedDialogs()
    : alive (std::make_shared<OwnedDialogs*> (this))
{
}

OwnedDialogs::~OwnedDialogs()
{
    // Windows are ended and deleted first; clearing the token afterwards makes any queued modal
    // callback skip release.
    closeAll();
    *alive = nullptr;
}

juce::AlertWindow& OwnedDialogs::create (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
{
    windows.push_back (std::make_unique<Window> (title, message, icon));
    return *windows.back();
}

void OwnedDialogs::open (juce::AlertWindow& window, ResultHandler onResult)
{
    auto* w = dynamic_cast<Window*> (&window);
    jassert (w != nullptr); // only windows made by create()
    if (w == nullptr)
        return;

    w->onResult = std::move (onResult);
    w->takeOverButtons();

    // The window goes once its modal state has ended; when the owner has
    // gone first, the owner has deleted it already.
    std::weak_ptr<OwnedDialogs*> owner = alive;
    // Not deleted on dismissal (last argument false), since the owner's vector holds the window.
    w->enterModalState (true, juce::ModalCallbackFunction::create ([owner, w] (int) {
                            if (auto token = owner.lock())
                                if (*token != nullptr)
                                    (*token)->release (w);
                        }),
                        false);
}

juce::AlertWindow& OwnedDialogs::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    auto& window = create (title, message, icon);
    window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    open (window, {});
    return window;
}

void OwnedDialogs::release (Window* window)
{
    for (auto it = windows.begin(); it != windows.end(); ++it)
    {
        if (it->get() == window)
        {
            // Moved out first, so the window is deleted only after it has left the vector.
            auto doomed = std::move (*it);
            windows.erase (it);
            return;
        }
    }
}

void OwnedDialogs::closeAll()
{
    // Moved out first, so a release reached while modal states end finds nothing; chosen is set so
    // no result handler fires for these.
    auto closing = std::move (windows);
    windows.clear();

    for (auto& w : closing)
    {
        w->chosen = true;
        if (w->isCurrentlyModal (false))
            w->exitModalState (0);
    }

    closing.clear();
}

juce::AlertWindow* OwnedDialogs::getWindow (int index) const noexcept
{
    return index >= 0 && index < (int) windows.size() ? windows[(size_t) index].get() : nullptr;
}

void OwnedDialogs::choose (juce::AlertWindow& window, int result)
{
    if (auto* w = dynamic_cast<Window*> (&window))
        w->choose (result);
}

OwnedPopupMenu::OwnedPopupMenu()
    : alive (std::make_shared<OwnedPopupMenu*> (this))
{
}

OwnedPopupMenu::~OwnedPopupMenu()
{
    *alive = nullptr;
    // The token is cleared first, so the dismissed menu's result handler is never called.
    close();
}

void OwnedPopupMenu::show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    close();
    open = true;

    // If a second menu replaces the first, close() dismisses menu 1 and shownMenus becomes 2; menu
    // 1's late result still reaches its handler but leaves open true for menu 2.
    const auto serial = ++shownMenus;
    std::weak_ptr<OwnedPopupMenu*> owner = alive;
    menu.showMenuAsync (options, [owner, serial, onResult = std::move (onResult)] (int result) {
        auto token = owner.lock();
        if (token == nullptr || *token == nullptr)
            return;

        if ((*token)->shownMenus == serial)
            (*token)->open = false;
        if (onResult)
            onResult (result);
    });
}

void OwnedPopupMenu::close()
{
    if (! open)
        return;

    // JUCE offers no handle on one menu window; its own combo boxes close
    // their lists the same way.
    open = false;
    // Dismisses every active popup menu, not only this one.
    juce::PopupMenu::dismissAllActiveMenus();
}

void closePopupMenusOf (juce::Component& root)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (&root))
        box->hidePopup();

    for (auto* child : root.getChildren())
        closePopupMenusOf (*child);
}
} // namespace velmor
