#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** The items of an editor's preset menu and what choosing one does: the
    factory sounds (the first on its own, the rest in a demonstration
    submenu), the user presets and the commands to save and delete them.

    The two editors draw the menu differently: with headed sections and one
    DELETE SELECTED command (a combo box's list), or with the user presets in
    LOAD USER and DELETE USER submenus (a key's pop-up menu). Either way the
    ids and their meaning come from here. */
class PresetMenu
{
public:
    enum class Form
    {
        sectioned, // FACTORY, MANAGE and USER sections; delete acts on the current user preset
        nested     // LOAD USER and DELETE USER submenus; each user preset has its own delete item
    };

    struct Setup
    {
        Form form;
        juce::String demoTitle; // the submenu of the factory sounds after the first
        int saveId;             // "SAVE CURRENT AS..."
        int deleteSelectedId;   // "DELETE SELECTED..." (sectioned form only)
    };

    static constexpr int initId = 1;
    static constexpr int firstUserId = 10000;

    explicit PresetMenu (Setup setup);

    /** The menu for these factory sound names and user preset names; the
        current user preset is ticked where the form shows a tick. */
    juce::PopupMenu build (const juce::StringArray& factoryNames, const juce::StringArray& userNames,
                           const juce::String& current) const;

    /** What a chosen item asks for. */
    struct Choice
    {
        enum class Action
        {
            none,
            applyFactory,   // row
            loadUser,       // name
            deleteUser,     // name
            deleteSelected, // the current user preset
            save
        };

        Action action = Action::none;
        int row = -1;
        juce::String name;
    };

    /** The action of an item id of a menu built for these names. */
    Choice decode (int id, int numFactoryRows, const juce::StringArray& userNames) const;

    const Setup& getSetup() const noexcept { return setup; }

private:
    Setup setup;
};
} // namespace velmor
