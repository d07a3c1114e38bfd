// Main of the tests that need no Qt application. Its library also owns the
// tests' precompiled header (CMakeLists.txt).
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
