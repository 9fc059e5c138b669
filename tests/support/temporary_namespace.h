#pragma once

// A private console namespace for one test: real console-link connections
// made inside it meet only each other.

#include "velmor/platform/session_namespace.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <atomic>
#include <windows.h>
#endif

namespace velmor::test
{
class TemporaryNamespace
{
public:
    TemporaryNamespace()
    {
#ifdef _WIN32
        // Object names live in the session's namespace, not in folders: a
        // prefix of the process id, a count and the time keeps the tests
        // that CTest runs side by side apart.
        static std::atomic<int> count { 0 };
        root = "velmor-chain-test-" + std::to_string (::GetCurrentProcessId()) + "-" + std::to_string (count++) + "-"
             + std::to_string (::GetTickCount64());
#else
        std::string pattern = "/tmp/velmor-chain-test-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            root = pattern;
#endif
        platform::setSessionNamespaceRoot (root);
    }

    ~TemporaryNamespace()
    {
        platform::setSessionNamespaceRoot ({});
#ifndef _WIN32
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
#endif
    }

    TemporaryNamespace (const TemporaryNamespace&) = delete;
    TemporaryNamespace& operator= (const TemporaryNamespace&) = delete;

    std::string root;
};
} // namespace velmor::test
