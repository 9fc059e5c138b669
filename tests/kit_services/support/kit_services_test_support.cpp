#include "kit_services_test_support.h"

#include "velmor/platform/user_folders.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <direct.h>
#endif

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
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
#ifdef _WIN32
    // No mkdtemp: a random name, and _mkdir fails when the folder exists.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = temporary.getChildFile ("velmor-kit-test-" + juce::Uuid().toString());
        if (::_mkdir (candidate.getFullPathName().toRawUTF8()) == 0)
        {
            root = candidate;
            return;
        }
    }
    FAIL() << "no temporary folder could be made in " << temporary.getFullPathName();
#else
    auto pattern = temporary.getChildFile ("velmor-kit-test-XXXXXX").getFullPathName().toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    root = juce::File (pattern);
#endif
}

void TemporaryFolderTest::TearDown()
{
    root.deleteRecursively();
}

ScopedApplicationDataFolder::ScopedApplicationDataFolder (const juce::File& folder)
{
#ifdef _WIN32
    platform::setApplicationDataFolderOverride (folder.getFullPathName().toStdString());
    environment = std::make_unique<ScopedEnvironment> (applicationDataVariable, folder.getFullPathName());
#else
    environment = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", folder.getFullPathName());
#endif
}

ScopedApplicationDataFolder::~ScopedApplicationDataFolder()
{
#ifdef _WIN32
    platform::setApplicationDataFolderOverride ({});
#endif
}

juce::String besideTheTests (const juce::String& buildPath)
{
#ifdef _WIN32
    const auto name = buildPath.fromLastOccurrenceOf ("/", false, false);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name).getFullPathName();
#else
    return buildPath;
#endif
}

ScopedEnvironment::ScopedEnvironment (const char* variable, const juce::String& value) : name (variable)
{
    if (const char* old = std::getenv (variable))
    {
        hadValue = true;
        previous = old;
    }
#ifdef _WIN32
    ::_putenv_s (variable, value.toRawUTF8());
#else
    ::setenv (variable, value.toRawUTF8(), 1);
#endif
}

ScopedEnvironment::~ScopedEnvironment()
{
#ifdef _WIN32
    // An empty value removes the variable.
    ::_putenv_s (name.c_str(), hadValue ? previous.c_str() : "");
#else
    if (hadValue)
        ::setenv (name.c_str(), previous.c_str(), 1);
    else
        ::unsetenv (name.c_str());
#endif
}
} // namespace velmor::test

void juce::PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
