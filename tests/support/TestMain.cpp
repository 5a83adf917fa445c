#include "TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before GLib or anything else caches HOME or the XDG folders.
    TestEnvironment::Setup();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    TestEnvironment::TearDown();
    return rc;
}
