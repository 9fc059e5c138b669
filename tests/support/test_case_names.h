#pragma once

// GoogleTest accepts only letters, digits and underscores in the names of
// parameterised cases: a case table's readable names become test names here.

#include <cctype>
#include <string>

namespace velmor::test
{
inline std::string testCaseNameOf (std::string name)
{
    for (auto& ch : name)
        if (! std::isalnum (static_cast<unsigned char> (ch)))
            ch = '_';
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over an index range into a table whose rows
// have a `name`.
template <typename Table>
auto caseNamesFrom (Table table)
{
    return [table] (const auto& info) { return testCaseNameOf (table()[static_cast<size_t> (info.param)].name); };
}
} // namespace velmor::test
