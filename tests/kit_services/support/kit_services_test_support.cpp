#include "kit_services_test_support.h"

#include <cstdlib>
#include <string>

namespace velmor::test
{
void ensureMessageManager()
{
    juce::MessageManager::getInstance();
}

std::unique_ptr<juce::Component> makeControl (const EditorControl& control)
{
    std::unique_ptr<juce::Component> component;

    switch (control.kind)
    {
        case ControlKind::slider: component = std::make_unique<juce::Slider>(); break;
        case ControlKind::comboBox: component = std::make_unique<juce::ComboBox>(); break;
        case ControlKind::button:
        {
            auto button = std::make_unique<juce::TextButton>();
            button->setButtonText (control.caption);
            component = std::move (button);
            break;
        }
    }

    component->setName (control.name);
    component->setTitle (control.title);
    return component;
}

void clickNow (juce::Button& button)
{
    // juce::Button::triggerClick posts this command to itself; delivering it
    // directly runs the click at once.
    constexpr int buttonClickCommand = 0x2f3f4f99;
    static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);
}

void TemporaryFolderTest::SetUp()
{
    ensureMessageManager();
    // Made atomically with a unique name: CTest runs these tests as parallel
    // processes, and a name that is only drawn at random and checked for
    // existence can be handed to two of them started in the same instant.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmor-kit-test-XXXXXX").getFullPathName().toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    root = juce::File (pattern);
}

void TemporaryFolderTest::TearDown()
{
    root.deleteRecursively();
}

ScopedEnvironment::ScopedEnvironment (const char* variable, const juce::String& value) : name (variable)
{
    if (const char* old = std::getenv (variable))
    {
        hadValue = true;
        previous = old;
    }
    ::setenv (variable, value.toRawUTF8(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue)
        ::setenv (name.c_str(), previous.c_str(), 1);
    else
        ::unsetenv (name.c_str());
}
} // namespace velmor::test

void juce::PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
