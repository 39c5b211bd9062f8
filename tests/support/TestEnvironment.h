#pragma once
// Folders the tests read: VX_BIN_DIR (the program folder the build fills) and VX_SOURCE_DIR.
// ctest's ENVIRONMENT property loses all but its first variable through gtest test discovery
// (CMake 3.25), so the build compiles the folders in and the test mains set them when missing;
// this also lets a test binary run by hand.

#include <QtGlobal>

inline void SetTestEnvironmentDefaults()
{
#if defined(VX_TEST_BIN_DIR) && defined(VX_TEST_SOURCE_DIR)
    if (qEnvironmentVariableIsEmpty("VX_BIN_DIR"))
        qputenv("VX_BIN_DIR", VX_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("VX_SOURCE_DIR"))
        qputenv("VX_SOURCE_DIR", VX_TEST_SOURCE_DIR);
#endif
}
