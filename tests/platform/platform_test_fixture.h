#pragma once

#include "platform/session_namespace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmor::testing
{
// A namespace root of its own for each test.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* temporary = std::getenv ("TMPDIR");
        std::string pattern = std::string (temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/velmor-platform-test-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        root = pattern;
        platform::setSessionNamespaceRoot (root);
    }

    void TearDown() override
    {
        platform::setSessionNamespaceRoot ({});
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    std::size_t filesInNamespace() const
    {
        const auto directory = platform::sessionNamespaceDirectory();
        std::size_t count = 0;

        if (directory.ok)
            for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator (directory.path))
                ++count;

        return count;
    }

    std::string root;
};
} // namespace velmor::testing
