#pragma once

// A private console namespace for one test: real console-link connections
// made inside it meet only each other.

#include "platform/session_namespace.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmor::test
{
class TemporaryNamespace
{
public:
    TemporaryNamespace()
    {
        std::string pattern = "/tmp/velmor-chain-test-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            root = pattern;
        platform::setSessionNamespaceRoot (root);
    }

    ~TemporaryNamespace()
    {
        platform::setSessionNamespaceRoot ({});
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    TemporaryNamespace (const TemporaryNamespace&) = delete;
    TemporaryNamespace& operator= (const TemporaryNamespace&) = delete;

    std::string root;
};
} // namespace velmor::test
