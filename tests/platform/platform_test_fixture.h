#pragma once

#include "velmor/platform/session_namespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmor::testing
{
// A namespace root of its own for each test: a fresh directory on POSIX, a
// private prefix of every object name on Windows.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        static std::atomic<int> count { 0 };
        root = "velmor-platform-test-" + std::to_string (::GetCurrentProcessId()) + "-" + std::to_string (count++) + "-"
             + std::to_string (::GetTickCount64());
#else
        const char* temporary = std::getenv ("TMPDIR");
        std::string pattern = std::string (temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/velmor-platform-test-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        root = pattern;
#endif
        platform::setSessionNamespaceRoot (root);
    }

    void TearDown() override
    {
        platform::setSessionNamespaceRoot ({});
#ifndef _WIN32
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
#endif
    }

    // What is left in the namespace: every file of its directory on POSIX;
    // on Windows the objects of these names that can still be opened.
    std::size_t objectsInNamespace ([[maybe_unused]] std::initializer_list<std::string> names) const
    {
        std::size_t count = 0;
#ifdef _WIN32
        for (const auto& name : names)
        {
            const auto path = platform::resolveLocalName (name, platform::NamespaceObject::sharedMemory).path;
            const std::wstring wide (path.begin(), path.end());

            if (HANDLE mapping = ::OpenFileMappingW (FILE_MAP_READ, FALSE, wide.c_str()))
            {
                ::CloseHandle (mapping);
                ++count;
            }
            else if (HANDLE mutex = ::OpenMutexW (SYNCHRONIZE, FALSE, wide.c_str()))
            {
                ::CloseHandle (mutex);
                ++count;
            }
        }
#else
        const auto directory = platform::sessionNamespaceDirectory();

        if (directory.ok)
            for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator (directory.path))
                ++count;
#endif
        return count;
    }

    std::string root;
};
} // namespace velmor::testing
