// The log window on the real widgets: line format, Delete Log, Save Log..., the centred button
// row and the placement kept in the settings file.
#include "DialogAnswerer.h"
#include "IniFile.h"
#include "Log.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Points the settings file at a fresh folder for the lifetime of a test.
class LogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test at once if the temporary folder could not be made, so no test writes
        // placement keys into the real settings folder.
        ASSERT_TRUE(m_temp.isValid());
        // The previous folder is kept so TearDown can put it back for the tests that run after
        // this one in the same process.
        m_savedFolder = GlobalVars().SettingsFolder;
        // The folder string ends with a slash, and every placement the log window writes lands in
        // this test's own system.dat.
        GlobalVars().SettingsFolder = FromQ(m_temp.path()) + "/";
        SetApplicationTitle("Log Test Edition");
    }
    // Restoring the folder here, not in the destructor, also covers tests that stop early on a
    // failed ASSERT.
    void TearDown() override { GlobalVars().SettingsFolder = m_savedFolder; }

    QString TempPath(const QString& name) const { return m_temp.filePath(name); }
    // Each call opens system.dat anew, so a read sees the file as the window last wrote it; the
    // tests read the "FormLog" section back from it.
    TIniFile Settings() const { return TIniFile(FromQ(TempPath(QStringLiteral("system.dat")))); }

    // Makes the layout compute its geometry now, so button positions can be checked right after a
    // resize without running the event loop.
    static void Settle(TFormLog& log) { log.layout()->activate(); }

private:
    // The folder and everything saved into it are removed when the fixture is destroyed.
    QTemporaryDir m_temp;
    std::string m_savedFolder;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unopenable or missing file gives an empty array, so the comparison fails instead of the
    // test crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Plain lines pass through unchanged, while engine lines become "#<thread>.<level>: <text>". The
// "%1" stays literal, the largest 32-bit value prints in full, and empty text still leaves the
// trailing ": ".
TEST_F(LogWindow, EngineLinesCarryThreadAndLevel)
{
    TFormLog log;
    EXPECT_TRUE(log.Lines().isEmpty());
    log.AppendLine(QStringLiteral("Failed to load the libraries"));
    log.AppendEngineLine(1234, 3, QStringLiteral("Error while opening %1 file"));
    log.AppendEngineLine(1234, 6, QStringLiteral("Error while opening %1 file"));
    log.AppendEngineLine(4294967295u, 0, QString());
    const QStringList expected{QStringLiteral("Failed to load the libraries"),
                               QStringLiteral("#1234.3: Error while opening %1 file"),
                               QStringLiteral("#1234.6: Error while opening %1 file"), QStringLiteral("#4294967295.0: ")};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(LogWindow, DeleteAsksAndOnYesClearsAndDisablesSaveForGood)
{
    TFormLog log;
    log.AppendLine(QStringLiteral("one"));
    // A fresh answerer for each answer means Answered counts this click's box alone. Neither No
    // nor Cancel deletes anything or disables Save.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        TDialogAnswerer answerer(answer);
        log.ButtonDelete->click();
        ASSERT_EQ(answerer.Answered(), 1);
        EXPECT_EQ(log.Lines().size(), 1);
        EXPECT_TRUE(log.ButtonSave->isEnabled());
    }

    TDialogAnswerer answerer(QMessageBox::Yes);
    log.ButtonDelete->click();
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(answerer.Last().Text, QStringLiteral("Really delete log file?"));
    EXPECT_EQ(answerer.Last().Title, QStringLiteral("Delete log?"));
    // Three buttons are expected: Yes, No and Cancel, matching the two answers tried above.
    EXPECT_EQ(answerer.Last().Buttons.size(), 3);
    EXPECT_TRUE(log.Lines().isEmpty());

    // Lines added after the delete still show, but Save stays disabled even after the window is
    // closed with OK and shown again.
    log.AppendEngineLine(7, 3, QStringLiteral("later"));
    log.ShowLog();
    log.ButtonOK->click();
    log.ShowLog();
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("#7.3: later")});
    EXPECT_FALSE(log.ButtonSave->isEnabled());
    log.hide();
}

TEST_F(LogWindow, SaveWritesEveryLineWithCrLfThroughTheDialog)
{
    TFormLog log;
    log.AppendLine(QStringLiteral("first"));
    log.AppendEngineLine(42, 3, QStringLiteral("caf\u00E9"));
    log.AppendLine(QString());

    QStringList filters;
    TDialogAnswerer answerer([&](QDialog* dialog) {
        auto* picker = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(picker, nullptr);
        filters = picker->nameFilters();
        // The name is picked without an extension, and the check below expects ".log" added.
        picker->selectFile(TempPath(QStringLiteral("saved")));
        dialog->accept(); // QFileDialog::accept, through the public base
    });
    log.ButtonSave->click();
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(filters.size(), 3);
    // Every line, the last and the empty one included, ends in CR LF, and the accented character
    // is written as its two UTF-8 bytes.
    EXPECT_EQ(ReadAll(TempPath(QStringLiteral("saved.log"))), QByteArray("first\r\n#42.3: caf\xC3\xA9\r\n\r\n"));

    // Replacing an existing file leaves exactly the new text.
    log.AppendLine(QStringLiteral("x"));
    // Saving straight over the existing file must leave only the four current lines, with nothing
    // kept from the earlier file.
    EXPECT_TRUE(log.SaveToFile(TempPath(QStringLiteral("saved.log"))));
    EXPECT_EQ(ReadAll(TempPath(QStringLiteral("saved.log"))), QByteArray("first\r\n#42.3: caf\xC3\xA9\r\n\r\nx\r\n"));
}

TEST_F(LogWindow, SaveFailureShowsAnErrorAndKeepsTheText)
{
    TFormLog log;
    log.AppendLine(QStringLiteral("keep me"));
    // The parent folders do not exist. The save must fail without creating them, report the path
    // in a Critical box, and keep the text.
    const QString target = TempPath(QStringLiteral("missing/folder/out.log"));
    TDialogAnswerer answerer(QMessageBox::Ok);
    EXPECT_FALSE(log.SaveToFile(target));
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(answerer.Last().Icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.Last().Text.contains(target));
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("keep me")});
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(LogWindow, ButtonsStayCentredAtEveryWidth)
{
    TFormLog log;
    log.ShowLog();
    for (int width : {log.minimumWidth(), 456, 1001}) {
        SCOPED_TRACE(width);
        log.resize(width, 200);
        Settle(log);
        const int panelWidth = log.PanelBottom->width();
        // The group runs from OK's left edge to Save's right edge: 3*75 + 2*8 = 241 pixels for
        // three buttons and two gaps.
        const int group = log.ButtonSave->geometry().right() + 1 - log.ButtonOK->x();
        EXPECT_EQ(group, 3 * 75 + 2 * 8);
        // Integer division puts OK at half the panel minus 120; a 456-pixel panel would place it
        // at 228 - 120 = 108.
        EXPECT_EQ(log.ButtonOK->x(), panelWidth / 2 - group / 2);
        EXPECT_EQ(log.ButtonDelete->x(), log.ButtonOK->x() + 75 + 8);
    }
    log.hide();
}

TEST_F(LogWindow, PlacementIsSavedOnCloseAndRestoredOnShow)
{
    {
        TFormLog log;
        log.ShowLog();
        log.move(37, 41);
        // Closing with the close box stores x, y and a false maximized flag.
        log.close(); // the close box
    }
    EXPECT_EQ(Settings().ReadInteger("FormLog", "x", -1), 37);
    EXPECT_EQ(Settings().ReadInteger("FormLog", "y", -1), 41);
    // Reading with a default of true proves the key was actually written as false.
    EXPECT_FALSE(Settings().ReadBool("FormLog", "maximized", true));
    {
        TFormLog log;
        log.ShowLog();
        EXPECT_EQ(log.pos(), QPoint(37, 41));
        log.showMaximized();
        ASSERT_TRUE(log.isMaximized());
        log.ButtonOK->click();
        EXPECT_FALSE(log.isVisible());
    }
    EXPECT_TRUE(Settings().ReadBool("FormLog", "maximized", false));
    // The width stays above the 455 the test relies on.
    EXPECT_GT(Settings().ReadInteger("FormLog", "width", 0), 455); // the size it had while maximised
    {
        TFormLog log; // as on the next run
        log.ShowLog();
        EXPECT_TRUE(log.isMaximized());
        // Escape hides the window just as OK does.
        QTest::keyClick(&log, Qt::Key_Escape);
        EXPECT_FALSE(log.isVisible());
    }
}

TEST_F(LogWindow, KeepsTheLastLinesAndSaysSo)
{
    TFormLog log;
    const auto line = [](int n) { return QStringLiteral("#1.4: warning %1").arg(n); };
    // Filling exactly to the cap drops nothing and adds no notice.
    for (int n = 0; n < TFormLog::MaxLogLines; ++n)
        log.AppendLine(line(n));
    EXPECT_EQ(log.Lines().size(), TFormLog::MaxLogLines);
    EXPECT_EQ(log.Lines().constFirst(), line(0));

    for (int n = TFormLog::MaxLogLines; n < TFormLog::MaxLogLines + 5; ++n)
        log.AppendLine(line(n));
    const QStringList lines = log.Lines();
    // After five more lines, the five oldest are gone and one notice line sits in front, so the
    // list holds the cap plus one line, and the first kept warning is number 5.
    ASSERT_EQ(lines.size(), TFormLog::MaxLogLines + 1);
    EXPECT_EQ(lines[0], TFormLog::DroppedLinesNotice());
    EXPECT_EQ(lines[1], line(5));
    EXPECT_EQ(lines.constLast(), line(TFormLog::MaxLogLines + 4));
}
