// The end of a conversion batch through the real main window (offscreen): which sound is played,
// the countdown dialog, and the power-off request reaching a stand-in login manager only when the
// countdown runs out.

#include "CompletionActions.h"
#include "DialogAnswerer.h"
#include "Log.h"
#include "LoginManager.h"
#include "Main.h"
#include "PrivateLoginBus.h"
#include "Shutdown.h"
#include "UtilFuncs.h"
#include "globals.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
constexpr int WaitMs = 20000; // a safety net against hangs, not a measurement
const std::string EditionName = "Completion Test Edition";

// Calls the tick slot by hand instead of waiting on the timer, so the thirty seconds pass at once.
// The label reads 30 when the dialog is built and 29 down to 0 after ticks 1 to 30. Only the 31st
// tick, with the label already at 0, closes the dialog as accepted and stops the timer.
TEST(FormShutdown, CountsDownThirtySecondsThenAccepts)
{
    // The description label checked after show() embeds this title, so the title is set before the
    // dialog exists.
    SetApplicationTitle(EditionName);
    TFormShutdown dialog;
    EXPECT_EQ(dialog.LabelTimeOut->text(), u"Time left: 30"_qs);
    EXPECT_TRUE(dialog.TimerShutdown->isActive());

    dialog.show();
    EXPECT_EQ(dialog.LabelShutdownDescription->text(),
              u"If you don't press cancel now, \nCompletion Test Edition\nwill shutdown Windows."_qs);

    // Each tick lowers the shown count by one and leaves the dialog open; ASSERT stops at the
    // first wrong count so one slip does not cascade into thirty failures.
    for (int expected = 29; expected >= 0; --expected) {
        dialog.TimerShutdownTimer();
        ASSERT_EQ(dialog.LabelTimeOut->text(), QStringLiteral("Time left: %1").arg(expected));
        ASSERT_TRUE(dialog.isVisible());
    }
    // The tick that shows 0 does not itself end the dialog, so its result is still 0 here.
    EXPECT_EQ(dialog.result(), 0);
    dialog.TimerShutdownTimer(); // the 31st tick
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.TimerShutdown->isActive());
    EXPECT_EQ(dialog.LabelTimeOut->text(), u"Time left: 0"_qs);
}

// Every way of leaving the dialog counts as a refusal: Escape, Return, the Cancel button and the
// close box. Return included, a stray Enter does not confirm the power-off.
TEST(FormShutdown, EveryWayOutIsCancel)
{
    const std::vector<std::pair<const char*, std::function<void(TFormShutdown&)>>> ways = {
        {"Escape", [](TFormShutdown& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Enter", [](TFormShutdown& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"button", [](TFormShutdown& d) { d.ButtonCancel->click(); }},
        {"close box", [](TFormShutdown& d) { d.close(); }},
    };
    for (const auto& [name, press] : ways) {
        SCOPED_TRACE(name);
        TFormShutdown dialog;
        dialog.show();
        // One tick first, so the timer is mid-countdown when the key or click arrives.
        dialog.TimerShutdownTimer();
        press(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.TimerShutdown->isActive()); // no late acceptance after a cancel
    }
}

// Every test gets a fresh temporary folder, configuration, global state, edition file and a shown
// main window. The login bus is created once for the whole suite and shared, so power-off counts
// are compared against a value read at the start of each test.
class CompletionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = new TPrivateLoginBus; }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        // A bus that failed to start would make every power-off check meaningless, so each test
        // stops here and prints the bus's error.
        ASSERT_TRUE(s_bus->Error().isEmpty()) << s_bus->Error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/";
        // Settings the window writes go under the test's own temporary folder, so no test sees
        // another's choices.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        GlobalVars() = TGlobalVars{};
        // The edition file is INI text despite its name; the setup's EditionFile below points the
        // window at it.
        std::ofstream(m_root + "lame.dll") << "[SYSTEM]\nName=" << EditionName << "\nDownload=0\n";
        SetApplicationTitle(EditionName);
        TMainSetup setup;
        setup.EditionFile = m_root + "lame.dll";
        setup.ProgramFolder = m_root;
        m_log = std::make_unique<TFormLog>();
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        // A no-op handler, so ending a batch here never reaches a real stop routine.
        m_form->OnStopConversion = [](bool) {};
        m_form->setGeometry(100, 80, 700, 500);
        m_form->show();
    }

    // The form was built with a pointer to the log, so it is destroyed first.
    void TearDown() override
    {
        m_form.reset();
        m_log.reset();
    }

    // Ends a batch of `total` files of which `succeeded` succeeded.
    void FinishBatch(int total, int succeeded, bool sound, bool shutdown)
    {
        // BatchFinished reads the outcome and both options from the globals, so they are all set
        // before the call.
        TGlobalVars& vars = GlobalVars();
        vars.TotalFiles = total;
        vars.SucceededFiles = succeeded;
        vars.PlayASoundWhenFinished = sound;
        vars.ShutDownWhenFinished = shutdown;
        m_form->BatchFinished();
    }

    void RecordSounds()
    {
        // Records each requested sound path instead of playing it, so the tests can compare which
        // file was chosen.
        m_form->CompletionActions().PlaySound = [this](const std::string& path) { m_sounds.push_back(path); };
    }

    // Counts every power-off the shared bus has seen since the suite began, not only this test's.
    qsizetype PowerOffs() const { return s_bus->PowerOffCalls().size(); }

    static TPrivateLoginBus* s_bus;
    QTemporaryDir m_dir;
    std::string m_root;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
    std::vector<std::string> m_sounds;
};

TPrivateLoginBus* CompletionTest::s_bus = nullptr;
} // namespace

// The done sound plays only when every queued file succeeded, including an empty batch of 0 of 0.
// One failure out of three gives the fail sound, and no sound plays with the option off. Without
// the shutdown option the window goes straight to the summary and leaves no modal dialog behind.
TEST_F(CompletionTest, SoundTellsFailureFromSuccessAndSummaryFollows)
{
    RecordSounds();
    const std::string done = m_root + "sounds/done.wav";
    const std::string fail = m_root + "sounds/fail.wav";
    struct TRow
    {
        int Total, Succeeded;
        bool Sound;
        std::vector<std::string> Expected;
    };
    // For example, row 3/2 has one failure and expects fail.wav, and row 3/1 expects nothing
    // because Sound is false.
    const TRow rows[] = {
        {3, 3, true, {done}},
        {3, 2, true, {fail}},
        {2, 0, true, {fail}},
        {0, 0, true, {done}}, // nothing queued, nothing failed
        {3, 1, false, {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.Total) + "/" + std::to_string(row.Succeeded));
        m_sounds.clear();
        // Each row starts from the start page, so reaching tsStep4 proves this BatchFinished call
        // moved the window.
        m_form->GoToStartPage();
        FinishBatch(row.Total, row.Succeeded, row.Sound, false);
        EXPECT_EQ(m_sounds, row.Expected);
        EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep4); // no countdown without the option
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(CompletionTest, CancelledCountdownPowersNothingOff)
{
    RecordSounds();
    const qsizetype before = PowerOffs();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        m_sounds.clear();
        m_form->GoToStartPage();
        size_t soundsWhenShown = 0;
        QPoint shownAt;
        // Runs while the countdown is modal: it notes how many sounds were already requested and
        // where the dialog sits, then presses the key.
        TDialogAnswerer answerer([&](QDialog* dialog) {
            soundsWhenShown = m_sounds.size();
            shownAt = dialog->pos();
            EXPECT_NE(m_form->CurrentPage(), TFormMain::tsStep4); // the summary comes after
            QTest::keyClick(dialog, key);
        });
        FinishBatch(2, 1, true, true);
        ASSERT_EQ(answerer.Answered(), 1);
        EXPECT_EQ(answerer.Last().Title, u"Shutdown"_qs);
        EXPECT_EQ(soundsWhenShown, 1u); // started before the countdown, not waited for
        const QRect main = m_form->geometry();
        // The dialog is centred on the main window using its 234x149 size; for a 700x500 window at
        // (100, 80) this is (333, 255).
        EXPECT_EQ(shownAt, QPoint(main.left() + (main.width() - 234) / 2, main.top() + (main.height() - 149) / 2));
        EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep4);
    }
    // The bus keeps one connection's calls in order: once a later lock request has been answered,
    // a power-off sent earlier would have been seen.
    TSleepInhibitor barrier;
    // The lock request goes over the same connection after any power-off, so its answer bounds the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return barrier.Held(); }, WaitMs));
    EXPECT_EQ(PowerOffs(), before);
}

// Only the timer's interval is shortened, so the dialog goes through its own ticks and accepts by
// itself, and the window then asks the bus to power off.
TEST_F(CompletionTest, CountdownRunOutPowersOffThroughTheLoginManager)
{
    const qsizetype before = PowerOffs();
    QStringList counts;
    TDialogAnswerer answerer([&counts](QDialog* dialog) {
        auto* countdown = qobject_cast<TFormShutdown*>(dialog);
        ASSERT_NE(countdown, nullptr);
        QObject::connect(countdown->TimerShutdown, &QTimer::timeout, countdown,
                         [&counts, countdown] { counts << countdown->LabelTimeOut->text(); });
        // Set from inside the answerer, before the dialog's event loop runs its first tick.
        countdown->TimerShutdown->setInterval(1); // the real ticks, only faster
    });
    FinishBatch(1, 1, false, true);
    ASSERT_EQ(answerer.Answered(), 1);
    // 30 timeouts that count 29 down to 0 and a 31st that accepts; index 29 is the 30th, where the
    // label first reads 0.
    ASSERT_EQ(counts.size(), 31);
    EXPECT_EQ(counts.at(29), u"Time left: 0"_qs);
    EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep4);
    // The power-off request reaches the bus asynchronously, so the test waits for exactly one more
    // call than before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PowerOffs() == before + 1; }, WaitMs));
    EXPECT_FALSE(s_bus->PowerOffCalls().constLast()); // not interactive
}
