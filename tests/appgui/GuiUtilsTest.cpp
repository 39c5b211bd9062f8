// Message dialogs, busy cursor, desktop "Open", folder picker and window placement, driven
// through the real Qt widgets.
#include "DialogAnswerer.h"
#include "IniFile.h"
#include "Placement.h"
#include "UrlCatcher.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

Qt::CursorShape OverrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // No test sets a bitmap cursor, so it serves as the sentinel for "no override".
    return cursor ? cursor->shape() : Qt::BitmapCursor; // BitmapCursor: "no override"
}

} // namespace

TEST(MessageDialog, RenamesButtonsInOrderAndReturnsThePressedOne)
{
    // The answerer presses No, so the returned value is expected to be that button's code.
    TDialogAnswerer answerer(QMessageBox::No);
    // There are four captions for three buttons, which are renamed in the order Yes, No, Cancel;
    // "Extra" has no button and, as the size check shows, adds none.
    const int result = ShowMessageDialog(
        QStringLiteral("Text <b>plain</b>"), QStringLiteral("Title"), TDialogType::Warning,
        {QStringLiteral("Keep"), QString(), QStringLiteral("Drop"), QStringLiteral("Extra")},
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(result, QMessageBox::No);
    ASSERT_EQ(answerer.Answered(), 1);
    const TDialogAnswerer::TSeen seen = answerer.Last();
    EXPECT_EQ(seen.Title, QStringLiteral("Title"));
    // The text is expected back unchanged, tags included.
    EXPECT_EQ(seen.Text, QStringLiteral("Text <b>plain</b>"));
    ASSERT_EQ(seen.Buttons.size(), 3);
    EXPECT_EQ(seen.Buttons[0], QStringLiteral("Keep"));
    EXPECT_FALSE(seen.Buttons[1].isEmpty()); // an empty caption keeps No's own text
    EXPECT_EQ(seen.Buttons[2], QStringLiteral("Drop"));
}

TEST(MessageDialog, ConfirmActsOnlyOnYesAndIsCaptionedWithTheTitle)
{
    SetApplicationTitle("Sample Edition");
    for (auto [answer, expected] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        TDialogAnswerer answerer(answer);
        EXPECT_EQ(ConfirmYesNo(nullptr, QStringLiteral("Go on?")), expected);
        // The caption comes from SetApplicationTitle, not from the call's arguments.
        EXPECT_EQ(answerer.Last().Title, QStringLiteral("Sample Edition"));
        EXPECT_EQ(answerer.Last().Icon, QMessageBox::Question);
    }
}

TEST(BusyCursor, NestsAndLeavesNoOverrideBehind)
{
    BeginWait();
    BeginWait();
    // After two begins and one end the depth is still one, so the wait cursor must remain.
    EndWait();
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EndWait();
    // Only the end that brings the depth back to zero removes the override.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EndWait(); // one too many changes nothing and does not count below zero
    BeginWait();
    // One begin after the extra end gives depth 1, which shows the count stayed at zero.
    EXPECT_EQ(WaitDepth(), 1);
    EndWait();

    // Someone else's override survives our nested pairs untouched.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    // Three begins and four ends over a foreign cross cursor; the extra end must not pop the cross
    // cursor, which the code below restores itself.
    for (int i = 0; i < 3; ++i)
        BeginWait();
    for (int i = 0; i < 4; ++i)
        EndWait();
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ShellOpen, OpensAddressesAndPathsAndIgnoresEmptyTargets)
{
    TUrlCatcher catcher;
    ShellOpen("https://example.com/help/Help_Content.html?a=1&b=2");
    // The space and the '#' must stay in the local path, with '#' not read as a URL fragment.
    ShellOpen("/tmp/some folder/clip #1.flv");
    ShellOpen("");
    // The empty target opens nothing, so only two entries are recorded.
    ASSERT_EQ(catcher.Opened.size(), 2);
    EXPECT_EQ(catcher.Opened[0].toString(), QStringLiteral("https://example.com/help/Help_Content.html?a=1&b=2"));
    EXPECT_TRUE(catcher.Opened[1].isLocalFile());
    EXPECT_EQ(catcher.Opened[1].toLocalFile(), QStringLiteral("/tmp/some folder/clip #1.flv"));
}

TEST(BrowseForFolder, ReturnsTheChoiceWithoutTrailingSeparatorAndKeepsFolderOnCancel)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString start = temp.path() + QStringLiteral("/start");
    const QString chosen = temp.path() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(start) && QDir().mkpath(chosen));

    QString openedAt;
    {
        TDialogAnswerer answerer([&](QDialog* dialog) {
            auto* picker = qobject_cast<QFileDialog*>(dialog);
            // The assert returns only from the lambda; the dialog is then left unanswered.
            ASSERT_NE(picker, nullptr);
            openedAt = picker->directory().absolutePath();
            picker->setDirectory(chosen); // entering the folder chooses it; no wait for the listing
            dialog->accept(); // QFileDialog::accept, through the public base
        });
        // The trailing "/" checks that the picker opens at the folder itself and that the result
        // comes back without a separator.
        std::string folder = FromQ(start) + "/";
        EXPECT_TRUE(BrowseForFolder(nullptr, folder, QStringLiteral("Pick")));
        EXPECT_EQ(folder, FromQ(chosen));
        EXPECT_EQ(openedAt, start);
    }
    {
        TDialogAnswerer answerer([&](QDialog* dialog) {
            openedAt = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
            dialog->reject();
        });
        // With an empty folder, the test expects the picker to open at the fourth argument;
        // cancelling returns false and leaves the folder empty.
        std::string folder; // empty: the picker starts at the root
        EXPECT_FALSE(BrowseForFolder(nullptr, folder, QStringLiteral("Pick"), FromQ(chosen)));
        EXPECT_EQ(folder, "");
        EXPECT_EQ(openedAt, chosen);
    }
}

TEST(Placement, RestoreClampsToThePrimaryScreenAndKeepsTheSize)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string file = FromQ(temp.filePath(QStringLiteral("system.dat")));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    TIniFile ini(file);
    // FormLog is off screen to the right and above; the expected x is the screen width minus the
    // stored 300 rather than the window's own 200 (1620 on a 1920-wide screen), y is clamped to 0,
    // and the size stays 200x150.
    ini.WriteSection("FormLog", {{"x", "5000"}, {"y", "-40"}, {"width", "300"}, {"height", "100"}});
    ini.WriteSection("Form", {{"x", "10"}, {"y", "20"}, {"width", "99999"}, {"height", "200"}});

    QWidget window;
    window.resize(200, 150);
    window.show();
    RestorePlacement("FormLog", &window, file);
    EXPECT_EQ(window.pos(), QPoint(screen.width() - 300, 0));
    EXPECT_EQ(window.size(), QSize(200, 150));
    EXPECT_FALSE(window.isMaximized());

    // A stored width of 99999 pins x to 0 while the stored y of 20 is kept.
    RestorePlacement("Form", &window, file); // wider than the screen: pinned to the left edge
    EXPECT_EQ(window.pos(), QPoint(0, 20));

    RestorePlacement("Missing", &window, file); // no keys: stays where it is
    EXPECT_EQ(window.pos(), QPoint(0, 20));
}
