// The platform tests' own main: run with "--child ..." the binary is the
// other process of a cross-process test (see platform_child.h), else it runs
// the tests.

#include "platform_child.h"

#include <gtest/gtest.h>

#include <string>

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == velmor::testing::childFlag)
        return velmor::testing::runChild (argc - 2, argv + 2);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
