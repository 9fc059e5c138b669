#pragma once

#include <span>

namespace velmor
{
/** The component class a control is built from; hover help and the tour only
    stop at sliders, buttons and combo boxes. */
enum class ControlKind
{
    slider,
    button,
    comboBox
};

/** One help-bearing control of an editor or of the shared options page, as
    the editors build it: its component name, title and caption are what the
    help texts and the tour look up, so the editors take them from here. */
struct EditorControl
{
    const char* name;
    const char* title;   // "" when the control has none
    const char* caption; // button text, "" for other kinds
    ControlKind kind;
};

/** Every help-bearing control of the channel-strip editor (isPre) or of the
    mix-bus editor, including its compare strip and connect panel. */
std::span<const EditorControl> getEditorControls (bool isPre) noexcept;

/** Every help-bearing control of the options page; the mix-bus form adds its
    RESET, BREATHE keys and four sliders. */
std::span<const EditorControl> getOptionsPageControls (bool isPre) noexcept;

/** The component names the introduction tour visits, steps 0 to 3. */
std::span<const char* const> getTourTargets (bool isPre) noexcept;
} // namespace velmor
