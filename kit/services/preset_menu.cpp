/*
 * Builds the preset popup in a sectioned or nested form and maps a chosen item ID back to an
 * action. Factory rows use initId + row, user presets firstUserId + i, and nested deletes
 * firstUserId + n + i. decode gives the right answer only when called with the same lists build
 * was given.
 */
#include "velmor/kit/services/preset_menu.h"

namespace velmor
{
PresetMenu::PresetMenu (Setup s) : setup (std::move (s)) {}

juce::PopupMenu PresetMenu::build (const juce::StringArray& factoryNames, const juce::StringArray& userNames,
                                   const juce::String& current) const
{
    const bool sectioned = setup.form == Form::sectioned;
    juce::PopupMenu menu;

    if (sectioned)
        menu.addSectionHeader ("FACTORY");
    // Only the first factory row sits at the top; the rest go in the demo submenu, which is added
    // even when empty.
    if (! factoryNames.isEmpty())
        menu.addItem (initId, factoryNames[0]);

    juce::PopupMenu demo;
    for (int row = 1; row < factoryNames.size(); ++row)
        demo.addItem (initId + row, factoryNames[row]);
    menu.addSubMenu (setup.demoTitle, demo);
    menu.addSeparator();

    const int n = userNames.size();

    if (sectioned)
    {
        menu.addSectionHeader ("MANAGE");
        menu.addItem (setup.saveId, "SAVE CURRENT AS...");
        menu.addItem (setup.deleteSelectedId, "DELETE SELECTED...");

        if (n > 0)
        {
            menu.addSeparator();
            menu.addSectionHeader ("USER");
            // An empty name is left out, but later names keep their IDs, so decode still maps each
            // ID to its index.
            for (int i = 0; i < n; ++i)
                if (userNames[i].isNotEmpty())
                    menu.addItem (firstUserId + i, userNames[i]);
        }
        return menu;
    }

    if (n > 0)
    {
        // Deleting items read as what they do, so that a preset is never
        // deleted for a load by a slip between two look-alike lists.
        juce::PopupMenu load, remove;
        for (int i = 0; i < n; ++i)
        {
            load.addItem (firstUserId + i, userNames[i], true, userNames[i] == current);
            remove.addItem (firstUserId + n + i, "Delete \"" + userNames[i] + "\"...");
        }
        menu.addSubMenu ("LOAD USER", load);
        menu.addSubMenu ("DELETE USER", remove);
    }

    menu.addItem (setup.saveId, "SAVE CURRENT AS...");
    return menu;
}

PresetMenu::Choice PresetMenu::decode (int id, int numFactoryRows, const juce::StringArray& userNames) const
{
    using Action = Choice::Action;
    const int n = userNames.size();

    // With three user names, firstUserId + 4 falls past the load range and, in the nested form
    // only, means deleting userNames[1].
    if (id >= initId && id < initId + numFactoryRows)
        return { Action::applyFactory, id - initId, {} };
    if (id >= firstUserId && id < firstUserId + n)
        return { Action::loadUser, -1, userNames[id - firstUserId] };
    if (setup.form == Form::nested && id >= firstUserId + n && id < firstUserId + 2 * n)
        return { Action::deleteUser, -1, userNames[id - firstUserId - n] };
    if (id == setup.saveId)
        return { Action::save, -1, {} };
    if (setup.form == Form::sectioned && id == setup.deleteSelectedId)
        return { Action::deleteSelected, -1, {} };
    // An ID matching no range gives the default Choice.
    return {};
}
} // namespace velmor
