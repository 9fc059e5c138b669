#pragma once

// JUCE's message loop on a thread of its own, as JUCE's VST3 wrapper runs it
// on Linux until an editor is attached, while the test thread plays the
// host's thread. A console namespace of the test's own as well.

#include "support/console/console_test_fixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <limits>

namespace velmor::testing
{
class MessageThreadTest : public ConsoleTest
{
protected:
    using Clock = std::chrono::steady_clock;

    // Generous: a loaded CI machine under a sanitizer is many times slower.
    static constexpr auto patience = std::chrono::seconds (120);

    void SetUp() override
    {
        ConsoleTest::SetUp();
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        messageThread = std::thread ([this] {
            auto* messageManager = juce::MessageManager::getInstance();
            messageManager->setCurrentThreadAsMessageThread();
            loopRunning = true;
            messageManager->runDispatchLoop();
        });

        while (! loopRunning)
            std::this_thread::yield();
    }

    void TearDown() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        messageThread.join();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        juceInitialiser.reset();
        ConsoleTest::TearDown();
    }

    // The plain value of a parameter, and a host-style write of one.
    template <typename Processor>
    static float value (Processor& processor, const char* id)
    {
        return processor.getParameterValue (id, std::numeric_limits<float>::quiet_NaN());
    }

    template <typename Processor>
    static void set (Processor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // JUCE's VST3 wrapper on Linux releases a processor while it holds the
    // message manager's lock, so that no timer of the processor (its own or
    // its parameter tree's) is in a callback meanwhile; the tests do the same.
    template <typename Processor>
    static void destroyAsTheHostWrapperDoes (std::unique_ptr<Processor>& processor)
    {
        const juce::MessageManagerLock lock;
        processor.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::thread messageThread;
    std::atomic<bool> loopRunning { false };
};
} // namespace velmor::testing
