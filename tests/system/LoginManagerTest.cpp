// The power-off request and the sleep lock against a stand-in login manager on a private bus.

#include "LoginManager.h"
#include "PrivateLoginBus.h"

#include <QTest>
#include <gtest/gtest.h>

namespace
{
constexpr int ReplyWaitMs = 10000; // a safety net against hangs, not a measurement

class LoginManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = new TPrivateLoginBus; }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_bus->Error().isEmpty()) << s_bus->Error().toStdString(); }

    static TPrivateLoginBus* s_bus;
};

TPrivateLoginBus* LoginManagerTest::s_bus = nullptr;
} // namespace

TEST_F(LoginManagerTest, PowerOffAsksWithoutInteraction)
{
    const qsizetype before = s_bus->PowerOffCalls().size();
    EXPECT_TRUE(RequestPowerOff());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_bus->PowerOffCalls().size() == before + 1; }, ReplyWaitMs));
    EXPECT_FALSE(s_bus->PowerOffCalls().constLast());
}

TEST_F(LoginManagerTest, SleepLockIsHeldUntilReleased)
{
    const qsizetype before = s_bus->InhibitCalls().size();
    {
        TSleepInhibitor inhibitor;
        ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor.Held(); }, ReplyWaitMs));
        ASSERT_EQ(s_bus->InhibitCalls().size(), before + 1);
        const TPrivateLoginBus::TInhibitCall call = s_bus->InhibitCalls().constLast();
        EXPECT_EQ(call.What, u"sleep:idle"_qs);
        EXPECT_EQ(call.Who, u"Vantorix"_qs);
        EXPECT_EQ(call.Why, u"Converting files"_qs);
        EXPECT_EQ(call.Mode, u"block"_qs);
        EXPECT_EQ(s_bus->LocksHeld(), 1);

        // Explicit release; the destructor then has nothing left to do.
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(QTest::qWaitFor([&] { return s_bus->LocksHeld() == 0; }, ReplyWaitMs));
    }
}

TEST_F(LoginManagerTest, LockReleasedBeforeItsReplyIsNotLeaked)
{
    const qsizetype before = s_bus->InhibitCalls().size();
    {
        TSleepInhibitor inhibitor; // gone before the reply can be processed
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return s_bus->InhibitCalls().size() == before + 1; }, ReplyWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s_bus->LocksHeld() == 0; }, ReplyWaitMs));
}

TEST(LoginManagerWithoutBus, UnreachableLoginManagerIsSilent)
{
    qputenv(LoginBusVariable, "unix:path=/nonexistent/vx-no-bus");
    EXPECT_FALSE(RequestPowerOff());
    TSleepInhibitor inhibitor; // nothing was asked, so nothing can arrive later
    EXPECT_FALSE(inhibitor.Held());
    qunsetenv(LoginBusVariable);
}
