// libcurl is initialised once before any test starts a transfer, and released after the last.
#include "HttpLibrary.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
class THttpEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The tests talk to loopback servers only; a proxy configured on the machine must not
        // take part (the default access type follows the environment).
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        ASSERT_TRUE(InitHttpLibrary());
    }
    void TearDown() override { EXPECT_TRUE(ShutdownHttpLibrary()); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new THttpEnvironment);
} // namespace
