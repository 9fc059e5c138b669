/*
 * Checks PresetMenu, which builds a popup menu of factory sounds and user presets and decodes a
 * chosen item id back into an action with its factory row or user-preset name. The sectioned form
 * has fixed save and delete-selected items; the nested form has a single save item, ticks the
 * current user preset and adds a delete item for each user preset. build and decode must follow
 * one numbering: factory ids from 1, user ids from 10000, and in the nested form delete ids right
 * after the user ids. decode rebuilds nothing; it takes the factory count and the user names as
 * arguments.
 */
#include "velmor/kit/services/preset_menu.h"

#include <gtest/gtest.h>

namespace
{
using velmor::PresetMenu;
using Action = PresetMenu::Choice::Action;

// Three factory sounds and three user presets, so every id range below has a first, a last and a
// just-past-the-end value.
const juce::StringArray factory { "Init", "Demo A", "Demo B" };
const juce::StringArray users { "Mine", "Yours", "Theirs" };

// Fields are form, a label, the save id and the delete-selected id; the nested form gets 0 for the
// last, and 1002 then decodes to nothing.
const PresetMenu sectioned ({ PresetMenu::Form::sectioned, "DEMO", 1001, 1002 });
const PresetMenu nested ({ PresetMenu::Form::nested, "DEMO", 900, 0 });

// The ids a user can choose, and text, of the items a menu shows, in order.
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    // Iterates into submenus (second argument true), so items of the nested form count too. Items
    // with id 0, such as headers, separators and submenu parents, are skipped; ticked items end in
    // " *".
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0)
            items.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
    return items;
}

// Every item a menu shows decodes to what it says it does; ids it does not
// show decode to nothing.
TEST (PresetMenu, EveryItemOfEitherFormDecodesToWhatItShows)
{
    struct Case
    {
        const char* what;
        const PresetMenu& menu;
        int id;
        Action action;
        int row;
        const char* name;
    };
    // Worked numbers: factory id n gives row n - 1, so 1 gives 0 and 3 gives 2, while 4 is past
    // three sounds. User id 10000 + i names users[i], so 10001 is "Yours". In the nested form the
    // delete items follow the three user ids, so 10003 deletes users[0] ("Mine") and 10005
    // users[2], and 10006 is past them. Id 0 is a dismissed menu.
    const Case cases[] = {
        { "sectioned: the first factory sound", sectioned, 1, Action::applyFactory, 0, "" },
        { "sectioned: the last factory sound", sectioned, 3, Action::applyFactory, 2, "" },
        { "sectioned: past the factory sounds", sectioned, 4, Action::none, -1, "" },
        { "sectioned: save", sectioned, 1001, Action::save, -1, "" },
        { "sectioned: delete the selection", sectioned, 1002, Action::deleteSelected, -1, "" },
        { "sectioned: a user preset", sectioned, 10001, Action::loadUser, -1, "Yours" },
        { "sectioned: past the user presets", sectioned, 10003, Action::none, -1, "" },
        { "nested: a factory sound", nested, 2, Action::applyFactory, 1, "" },
        { "nested: save", nested, 900, Action::save, -1, "" },
        { "nested: no delete-selection command", nested, 1002, Action::none, -1, "" },
        { "nested: a user preset", nested, 10002, Action::loadUser, -1, "Theirs" },
        { "nested: a user preset's delete item", nested, 10003, Action::deleteUser, -1, "Mine" },
        { "nested: the last delete item", nested, 10005, Action::deleteUser, -1, "Theirs" },
        { "nested: past the delete items", nested, 10006, Action::none, -1, "" },
        { "dismissed", nested, 0, Action::none, -1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // decode gets the lists, not the menu, so it must be called with the lists the menu was
        // built from.
        const auto choice = c.menu.decode (c.id, factory.size(), users);
        EXPECT_EQ (choice.action, c.action);
        EXPECT_EQ (choice.row, c.row);
        EXPECT_EQ (choice.name, juce::String (c.name));
    }
}

TEST (PresetMenu, EachFormListsItsItems)
{
    // The sectioned form does not tick the current preset "Yours"; the nested form does.
    EXPECT_EQ (itemsOf (sectioned.build (factory, users, "Yours")),
               juce::StringArray ({ "1 Init", "2 Demo A", "3 Demo B", "1001 SAVE CURRENT AS...", "1002 DELETE SELECTED...",
                                    "10000 Mine", "10001 Yours", "10002 Theirs" }));

    // The nested form lists its save item last, after every user preset and delete item.
    EXPECT_EQ (itemsOf (nested.build (factory, users, "Yours")),
               juce::StringArray ({ "1 Init", "2 Demo A", "3 Demo B", "10000 Mine", "10001 Yours *", "10002 Theirs",
                                    "10003 Delete \"Mine\"...", "10004 Delete \"Yours\"...", "10005 Delete \"Theirs\"...",
                                    "900 SAVE CURRENT AS..." }));

    // Without user presets the sectioned form keeps its commands and the
    // nested form offers only to save.
    EXPECT_EQ (itemsOf (sectioned.build (factory, {}, {})),
               juce::StringArray ({ "1 Init", "2 Demo A", "3 Demo B", "1001 SAVE CURRENT AS...", "1002 DELETE SELECTED..." }));
    // With no user presets the nested form has no user or delete items, only the factory sounds
    // and save.
    EXPECT_EQ (itemsOf (nested.build (factory, {}, {})),
               juce::StringArray ({ "1 Init", "2 Demo A", "3 Demo B", "900 SAVE CURRENT AS..." }));
}
} // namespace
