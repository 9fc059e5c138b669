// Loads the built VELMOR PRE module as a host does, through JUCE's VST3
// hosting, and checks what is its own: its editor's size. Headless: no
// display is needed. What hosts rely on of both modules alike (description,
// exports, parameters, state, processing, lifecycle, editor windows) is
// checked in tests/conformance.
#include "plugin_host/vst3_host_fixture.h"

namespace velmor::testing
{
const char* const vst3BundlePath = VELMOR_PRE_VST3_BUNDLE;

namespace
{
TEST_F (Vst3HostTest, TheEditorOpensAtItsSizeAndClosesBeforeItsInstance)
{
    // Twice: a second editor on a fresh instance of the same module.
    for (int round = 0; round < 2; ++round)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // No settings file yet: the default size, 1408 x 680.
        EXPECT_EQ (editor->getWidth(), 1408);
        EXPECT_EQ (editor->getHeight(), 680);

        editor.reset();
        instance.reset();
    }
}
} // namespace
} // namespace velmor::testing
