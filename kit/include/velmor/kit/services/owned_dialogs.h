#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmor
{
/** The dialogs and message boxes of one editor, owned by it.

    A plug-in's window may be closed, or the plug-in unloaded, while a dialog
    is open: every window here is closed and deleted synchronously when the
    owner is destroyed, so no dialog outlives the editor it speaks for. A
    choice is acted on the moment it is made (a click on a button, or the
    button's shortcut key), while the window and its owner certainly still
    exist, and only then does the window close; so a choice the user made is
    never lost to a window closing in between. No modal loop runs: the
    windows are modal to the editor but return at once. Message thread. */
class OwnedDialogs
{
public:
    /** Called once with the chosen button's result (0 for Escape without a
        cancel button), while the window still shows its contents. */
    using ResultHandler = std::function<void (int result, juce::AlertWindow& window)>;

    OwnedDialogs();
    ~OwnedDialogs();

    /** A window that belongs to this owner, not yet shown: add buttons and
        text editors to it, then open it. */
    juce::AlertWindow& create (const juce::String& title, const juce::String& message,
                               juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon);

    /** Shows a window made by create(). */
    void open (juce::AlertWindow& window, ResultHandler onResult);

    /** A message box with one "OK" button. */
    juce::AlertWindow& showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

    /** Closes and deletes every window at once, without a result. */
    void closeAll();

    int getNumOpen() const noexcept { return (int) windows.size(); }
    juce::AlertWindow* getWindow (int index) const noexcept;

    /** Chooses a button of an open window as a click on it would (tests). */
    static void choose (juce::AlertWindow& window, int result);

private:
    class Window;
    std::vector<std::unique_ptr<Window>> windows;
    std::shared_ptr<OwnedDialogs*> alive;

    void release (Window* window);

    JUCE_DECLARE_NON_COPYABLE (OwnedDialogs)
};

/** A pop-up menu an editor shows asynchronously (a header key's menu). Its
    result reaches the owner only while this object exists, and close() or
    the destructor takes an open menu down at once: a host may close the
    window while the menu is open. Message thread. */
class OwnedPopupMenu
{
public:
    OwnedPopupMenu();
    ~OwnedPopupMenu();

    /** Shows the menu; onResult gets the chosen item id, 0 when dismissed. */
    void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

    /** Takes an open menu down without a choice (onResult then gets 0,
        unless this object is being destroyed). */
    void close();

    bool isOpen() const noexcept { return open; }

private:
    bool open = false;
    unsigned shownMenus = 0;
    std::shared_ptr<OwnedPopupMenu*> alive;

    JUCE_DECLARE_NON_COPYABLE (OwnedPopupMenu)
};

/** Closes, at once, the pop-up list of every combo box in a component tree
    (a host may close the window while one is open). */
void closePopupMenusOf (juce::Component& root);
} // namespace velmor
