// The main window driven through its real widgets (offscreen): captions, transitions with their
// confirmations, skins, settings at start and close, list commands and the clipboard watch.

#include "CompletionActions.h"
#include "DialogAnswerer.h"
#include "IniFile.h"
#include "InputFileList.h"
#include "Log.h"
#include "Main.h"
#include "PageMode.h"
#include "PageWidgets.h"
#include "PagesConvert.h"
#include "PageLinks.h"
#include "PagesDownload.h"
#include "Settings.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Describes the [SYSTEM] section that Start writes into the edition file. Each
// With/Without/Joining helper returns a changed copy, so calls chain on a temporary Edition().
struct TEditionSpec
{
    std::string Name;
    bool Download = true;
    bool Merge = false;
    std::string Skin = "0";
    std::string Res;
    // Written right after the Merge line, so each entry must end in its own newline.
    std::string Extra; // further "key=value" lines

    TEditionSpec WithExtra(const std::string& lines) const { TEditionSpec s = *this; s.Extra = lines; return s; }
    TEditionSpec WithoutDownload() const { TEditionSpec s = *this; s.Download = false; return s; }
    TEditionSpec Joining() const { TEditionSpec s = *this; s.Merge = true; return s; }
    TEditionSpec WithSkin(const std::string& skin) const { TEditionSpec s = *this; s.Skin = skin; return s; }
    TEditionSpec WithRes(const std::string& res) const { TEditionSpec s = *this; s.Res = res; return s; }
};

// An edition that downloads, does not merge, and uses skin 0 with an empty Res.
TEditionSpec Edition(const std::string& name = "Wizard Test Edition")
{
    TEditionSpec desc;
    desc.Name = name;
    return desc;
}

class WizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/";
        // The settings folder follows this variable, so the first-run test finds it under m_root +
        // "config/" and no test touches the user's real configuration.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        // Clears global state left by earlier tests before a form reads it.
        GlobalVars() = TGlobalVars{};
        // Created before any form, because Start hands its pointer to the form.
        m_log = std::make_unique<TFormLog>();
    }

    void TearDown() override
    {
        // The form was given the log window's pointer, so the form goes first; clearing the
        // clipboard keeps the next test's watch from seeing old text.
        m_form.reset();
        m_log.reset();
        QGuiApplication::clipboard()->clear();
    }

    TFormMain& Start(const TEditionSpec& desc = Edition(), std::function<bool(std::string&)> loadEngine = {})
    {
        const std::string editionFile = m_root + "lame.dll";
        // The edition file is rewritten on every call. The bools go out through a plain ostream,
        // so they appear as 1 and 0.
        std::ofstream out(editionFile, std::ios::trunc);
        out << "[SYSTEM]\nName=" << desc.Name << "\nVersion=2.5\nDownload=" << desc.Download
            << "\nRes=" << desc.Res << "\nSkin=" << desc.Skin << "\nMerge=" << desc.Merge << "\n" << desc.Extra;
        out.close();
        SetApplicationTitle(desc.Name);
        TMainSetup setup;
        setup.EditionFile = editionFile;
        // An empty m_programFolder means the temporary root; the picture tests set it to the built
        // resource folder.
        setup.ProgramFolder = m_programFolder.empty() ? m_root : m_programFolder;
        // Empty unless a test passes a loader; the engine-failure test passes one that reports an
        // error and returns false.
        setup.LoadEngineLibraries = std::move(loadEngine);
        // Assigning m_form destroys any earlier form, so a reference returned by an earlier Start
        // must not be used after this.
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        // The hooks only count requests, so tests see when conversion or downloading would start
        // or stop without doing any work.
        m_form->OnStartConversion = [this] { ++m_startedConversions; };
        // Records the closing flag of each stop: false from a confirmed cancel, true from closing
        // the window.
        m_form->OnStopConversion = [this](bool closing) { m_stops.push_back(closing); };
        m_form->OnStartDownload = [this] { ++m_startedDownloads; };
        m_form->OnAbortDownloads = [this](bool) { ++m_aborts; };
        return *m_form;
    }

    // Relies on SettingsFolder ending in a slash, as the first-run test expects it to.
    std::string SettingsFile() const { return GlobalVars().SettingsFolder + SettingsFileName; }

    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            TInputFileModel::TRow row;
            // Only the full-name cell is filled; the paths need not exist, they just make the grid
            // non-empty.
            row.Cells[icFileFullName] = QStringLiteral("/media/clip%1.avi").arg(i);
            m_form->TabSheetStep1->GridInput->Model()->AppendRow(row);
        }
    }

    // Presses a navigation button and answers the box it opens; returns the box's text.
    QString PressAnswering(QAction* action, QMessageBox::StandardButton answer)
    {
        TDialogAnswerer answerer(answer);
        action->trigger();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(answerer.Answered(), 1);
        const TDialogAnswerer::TSeen seen = answerer.Last();
        // Every confirmation checked through this helper is expected to carry the application
        // title set in Start.
        EXPECT_EQ(seen.Title, ToQ(ApplicationTitle()));
        return seen.Text;
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_programFolder;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
    int m_startedConversions = 0;
    int m_startedDownloads = 0;
    int m_aborts = 0;
    std::vector<bool> m_stops;
};

struct TCaptionRow
{
    TFormMain::TPage Page;
    const char* Title;
    const char* Next;
    bool NextEnabled;
    bool BackEnabled;
    const char* Exit;
};
} // namespace

TEST_F(WizardTest, CaptionTableForEveryPageAndEdition)
{
    TFormMain& form = Start(Edition("Caption Edition"));
    const TCaptionRow rows[] = {
        {TFormMain::tsMode, "Welcome to Caption Edition! What do you want to do?", "Next", true, false, "Exit"},
        {TFormMain::tsStep1,
         "Select the videos you want to convert. Use \"Move Up\" and \"Move Down\" to change the order.", "Next",
         true, true, "Cancel"},
        {TFormMain::tsStep2, "Select an output mode and specify a path for the output files.", "Convert", true, true,
         "Cancel"},
        {TFormMain::tsStep3, "Conversion information.", "Next", false, false, "Cancel"},
        {TFormMain::tsStep4, "The conversion is finished.", "Finish", true, false, "Exit"},
        {TFormMain::tsStep5, "Copy a YouTube link from your browser address bar and Paste here", "Download", true,
         true, "Cancel"},
        {TFormMain::tsStep6, "Downloading information.", "Next", false, false, "Cancel"},
        {TFormMain::tsStep7, "The downloading is finished.", "Finish", true, false, "Exit"},
    };
    // Moving the stacked widget directly skips every confirmation, so each page's captions are
    // checked alone. Next is disabled only on the two progress pages, and Back is disabled on
    // those and on the pages that start or finish a run.
    for (const TCaptionRow& row : rows)
    {
        SCOPED_TRACE(row.Page);
        form.PageControlMain->setCurrentIndex(row.Page); // the page change itself refreshes the captions
        EXPECT_EQ(form.LabelTitle->text(), QString::fromUtf8(row.Title));
        EXPECT_EQ(form.ButtonNext->text(), QString::fromUtf8(row.Next));
        EXPECT_EQ(form.ButtonNext->isEnabled(), row.NextEnabled);
        EXPECT_EQ(form.ButtonBack->text(), QStringLiteral("Back"));
        EXPECT_EQ(form.ButtonBack->isEnabled(), row.BackEnabled);
        EXPECT_EQ(form.ButtonExit->text(), QString::fromUtf8(row.Exit));
        EXPECT_TRUE(form.ButtonExit->isEnabled());
    }
    // Summary pages carry the edition name in their finishing lines.
    EXPECT_EQ(form.TabSheetStep4->LabelFinishTitle1->text(), QStringLiteral("Caption Edition has finished the conversion."));
    EXPECT_EQ(form.TabSheetStep7->LabelFinishedDownloading2->text(),
              QStringLiteral("To convert other files, click \"Finish\". Click \"Exit\" to quit Caption Edition."));
    // Taken from Version=2.5 in the edition file.
    EXPECT_EQ(form.LabelVersion->text(), QStringLiteral("Version: 2.5"));
}

TEST_F(WizardTest, ConvertOnlyEditionStartsOnInputListAndCancelEmptiesGrid)
{
    TFormMain& form = Start(Edition("Convert Only").WithoutDownload());
    // Without downloading there is no mode page: the input list comes first, with Back disabled
    // and Exit reading "Exit" rather than "Cancel".
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);
    EXPECT_FALSE(form.ButtonBack->isEnabled());
    EXPECT_EQ(form.ButtonExit->text(), QStringLiteral("Exit"));

    form.ActionBackExecute(); // disabled there: no question, no change
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);

    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::No), QStringLiteral("Are you sure to quit now?"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);

    AddRows(2);
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep2);
    // From the output page, a confirmed Exit goes back to the input list and empties it; it does
    // not quit.
    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::Yes), QStringLiteral("Are you sure to cancel?"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);
    EXPECT_EQ(form.TabSheetStep1->RowCount(), 0);
}

TEST_F(WizardTest, JoinEditionNamesTheOutputStepJoinNow)
{
    TFormMain& form = Start(Edition("Joiner").WithoutDownload().Joining());
    form.PageControlMain->setCurrentIndex(TFormMain::tsStep2);
    // Merge=1 only renames the output page's Next button.
    EXPECT_EQ(form.ButtonNext->text(), QStringLiteral("Join Now"));
}

TEST_F(WizardTest, ModePageChoosesBetweenLinksAndInputList)
{
    GlobalVars().PreferYouTubeQuality = false;
    TFormMain& form = Start();
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);
    EXPECT_TRUE(form.TabSheetMode->RadioButtonDownloadVideo->isChecked());

    // Download: the link page shows the stored folder and quality flag.
    GlobalVars().OutputURLDir = m_root + "videos/";
    // Set again after Start, just before Next, so the link page shows this value.
    GlobalVars().PreferYouTubeQuality = false;
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep5);
    EXPECT_EQ(form.TabSheetStep5->EditURLOutput->text(), ToQ(m_root + "videos/"));
    EXPECT_FALSE(form.TabSheetStep5->CheckBoxYouTubeQuality->isChecked());
    // The quality settings button is expected to be disabled while its checkbox is off.
    EXPECT_FALSE(form.TabSheetStep5->ButtonYouTubeQualityConfig->isEnabled());

    form.TabSheetStep5->ListViewInputURL->addItem(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    // Going back with a link in the list asks first; No leaves the page and the list as they were.
    EXPECT_EQ(PressAnswering(form.ActionBack, QMessageBox::No), QStringLiteral("Are you sure to cancel and go back?"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep5);
    EXPECT_EQ(form.TabSheetStep5->ListViewInputURL->count(), 1);
    PressAnswering(form.ActionBack, QMessageBox::Yes);
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);
    EXPECT_EQ(form.TabSheetStep5->ListViewInputURL->count(), 0);

    // Clicking the convert picture selects its radio button.
    form.show();
    // Clicking the picture must check the convert radio button, which Next then follows to the
    // input list.
    QTest::mouseClick(form.TabSheetMode->ImageConvertVideo, Qt::LeftButton);
    EXPECT_TRUE(form.TabSheetMode->RadioButtonConvertVideo->isChecked());
    form.ActionNext->trigger();
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);

    // Cancel on the input list asks and goes back to the mode page with an empty grid.
    AddRows(1);
    // Reached from the mode page, Exit on the input list asks about cancelling, not quitting.
    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::No), QStringLiteral("Are you sure to cancel?"));
    EXPECT_EQ(form.TabSheetStep1->RowCount(), 1);
    EXPECT_EQ(PressAnswering(form.ActionBack, QMessageBox::Yes), QStringLiteral("Are you sure to cancel and go back?"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);
    EXPECT_EQ(form.TabSheetStep1->RowCount(), 0);
}

TEST_F(WizardTest, ConversionPagesFromInputListToSummary)
{
    TFormMain& form = Start(Edition().WithoutDownload());
    // An empty input list gives an OK-only notice, and Next does nothing else.
    EXPECT_EQ(PressAnswering(form.ActionNext, QMessageBox::Ok),
              QStringLiteral("Please add the video files you want to convert"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);

    AddRows(2);
    // Stored without a trailing slash and shown as stored; folders taken from the page are stored
    // with a slash, as the later checks show.
    GlobalVars().OutputFileDir = m_root + "stored";
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep2);
    EXPECT_EQ(form.TabSheetStep2->EditOutputDir->text(), ToQ(m_root + "stored"));

    // Unsaved edits are dropped by Back; Next shows the stored folder again.
    form.TabSheetStep2->EditOutputDir->setText(QStringLiteral("/unsaved"));
    form.ActionBack->trigger();
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);
    form.ActionNext->trigger();
    EXPECT_EQ(form.TabSheetStep2->EditOutputDir->text(), ToQ(m_root + "stored"));

    // A folder below a plain file cannot be created: the choice is stored, the page stays.
    std::ofstream(m_root + "plainfile") << "x";
    form.TabSheetStep2->EditOutputDir->setText(ToQ(m_root + "plainfile/out"));
    EXPECT_EQ(PressAnswering(form.ActionNext, QMessageBox::Ok),
              QStringLiteral("Fail to create directory! Please check if output folder have the right format!"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep2);
    // The folder is stored, with its slash, even though it could not be created.
    EXPECT_EQ(GlobalVars().OutputFileDir, m_root + "plainfile/out/");

    // An empty field is refused rather than turned into the root folder.
    form.TabSheetStep2->EditOutputDir->clear();
    PressAnswering(form.ActionNext, QMessageBox::Ok);
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep2);

    // A missing nested folder is accepted but not made before an output is written; the
    // conversion starts once the page shows.
    GlobalVars().PlayASoundWhenFinished = true;
    GlobalVars().ShutDownWhenFinished = false;
    form.TabSheetStep2->EditOutputDir->setText(ToQ(m_root + "out/a/b"));
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep3);
    EXPECT_FALSE(DirectoryExists(m_root + "out"));
    EXPECT_EQ(GlobalVars().OutputFileDir, m_root + "out/a/b/");
    EXPECT_TRUE(form.TabSheetStep3->CheckBoxPlayASound->isChecked());
    EXPECT_FALSE(form.TabSheetStep3->CheckBoxShutdown->isChecked());
    // The start is queued by the page change, so only the processEvents call below runs it.
    EXPECT_EQ(m_startedConversions, 0); // posted, not called inside the button handler
    QCoreApplication::processEvents();
    EXPECT_EQ(m_startedConversions, 1);

    // Clicking the checkboxes writes their states straight back to the globals.
    form.TabSheetStep3->CheckBoxShutdown->click();
    form.TabSheetStep3->CheckBoxPlayASound->click();
    EXPECT_TRUE(GlobalVars().ShutDownWhenFinished);
    EXPECT_FALSE(GlobalVars().PlayASoundWhenFinished);

    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::No),
              QStringLiteral("Do you really want to cancel the conversion?"));
    // Answering No requests no stop.
    EXPECT_TRUE(m_stops.empty());
    PressAnswering(form.ActionExit, QMessageBox::Yes);
    EXPECT_EQ(m_stops, std::vector<bool>{false});
    // The confirmed cancel only requests a stop (closing = false); BatchFinished is what moves the
    // wizard on.
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep3); // the batch end moves on, not the cancel

    // A batch without error lines hides the error memo; one with lines shows them.
    GlobalVars().TotalFiles = 3;
    GlobalVars().SucceededFiles = 1;
    // The shutdown option is on, so the countdown comes first; cancelled, it powers nothing off.
    int powerOffs = 0;
    // Swapped for a counter so a failed expectation can never power the machine off.
    form.CompletionActions().ShutdownComputer = [&powerOffs] { ++powerOffs; };
    TDialogAnswerer countdown([](QDialog* dialog) { dialog->reject(); });
    form.BatchFinished();
    EXPECT_EQ(countdown.Answered(), 1);
    EXPECT_EQ(powerOffs, 0);
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep4);
    EXPECT_TRUE(form.TabSheetStep4->MemoErrorLog->isHidden());
    EXPECT_EQ(form.TabSheetStep4->LabelFinishTotalFiles->text(), QStringLiteral("3"));
    EXPECT_EQ(form.TabSheetStep4->LabelFinishSuccessed->text(), QStringLiteral("1"));
    EXPECT_EQ(form.TabSheetStep4->LabelFinishFailed->text(), QStringLiteral("2"));
    GlobalVars().ErrorLines = {"clip0.avi: broken", "clip1.avi: broken"};
    // Calling the summary again picks up the error lines and joins them with "\n" into the memo.
    form.ShowConversionSummary();
    EXPECT_FALSE(form.TabSheetStep4->MemoErrorLog->isHidden());
    EXPECT_EQ(form.TabSheetStep4->MemoErrorLog->toPlainText(),
              QStringLiteral("clip0.avi: broken\nclip1.avi: broken"));

    // Finish empties both lists and returns to the start page.
    form.TabSheetStep3->ListViewConverting->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("clip0.avi")}));
    // Finish returns to the input list here because this edition has no mode page, and it clears
    // both lists.
    form.ActionNext->trigger();
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep1);
    EXPECT_EQ(form.TabSheetStep1->RowCount(), 0);
    EXPECT_EQ(form.TabSheetStep3->ListViewConverting->topLevelItemCount(), 0);
}

TEST_F(WizardTest, DownloadPagesFromLinksToSummary)
{
    TFormMain& form = Start();
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep5);

    // The folder and the quality flag are stored before the link list is checked.
    form.TabSheetStep5->EditURLOutput->setText(ToQ(m_root + "dl"));
    form.TabSheetStep5->CheckBoxYouTubeQuality->setChecked(false);
    EXPECT_EQ(PressAnswering(form.ActionNext, QMessageBox::Ok),
              QStringLiteral("Please Copy & Paste the YouTube video links you want to download."));
    // The folder is stored with a slash, and the quality flag is stored, even though the empty
    // link list stopped the step.
    EXPECT_EQ(GlobalVars().OutputURLDir, m_root + "dl/");
    EXPECT_FALSE(GlobalVars().PreferYouTubeQuality);

    form.TabSheetStep5->ListViewInputURL->addItem(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    // A plain file where a folder is needed makes creating the folder fail.
    std::ofstream(m_root + "plainfile") << "x";
    form.TabSheetStep5->EditURLOutput->setText(ToQ(m_root + "plainfile/dl"));
    EXPECT_EQ(PressAnswering(form.ActionNext, QMessageBox::Ok),
              QStringLiteral("Fail to create directory! Please check if output folder have the right format!"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep5);

    GlobalVars().DownloadedFiles = {"old.flv"};
    form.TabSheetStep5->EditURLOutput->setText(ToQ(m_root + "dl/new"));
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep6);
    // Unlike the conversion output folder, the download folder exists as soon as the page is left.
    // The old downloaded-file list is cleared, and the start hook runs at once, without
    // processEvents.
    EXPECT_TRUE(DirectoryExists(m_root + "dl/new"));
    EXPECT_TRUE(GlobalVars().DownloadedFiles.empty());
    EXPECT_EQ(m_startedDownloads, 1);

    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::No),
              QStringLiteral("Do you really want to cancel the downloading?"));
    EXPECT_EQ(m_aborts, 0);
    PressAnswering(form.ActionExit, QMessageBox::Yes);
    EXPECT_EQ(m_aborts, 1);
    // Aborting leaves the progress page; only the summary moves on.
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsStep6);

    // The summary resets the progress page and counts the run.
    form.TabSheetStep6->LabelSpeed->setText(QStringLiteral("100 KB/s"));
    form.TabSheetStep6->LabelProgressBarDownload->setText(QStringLiteral("40%"));
    form.TabSheetStep6->ListViewURLDownload->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("abc")}));
    GlobalVars().StreamURLs[3] = "http://stream";
    GlobalVars().DownloadTotal = 4;
    GlobalVars().DownloadSucceeded = 3;
    // The summary resets the speed and progress labels, empties both link lists, and clears the
    // stream entry set above; 4 total and 3 succeeded show 1 failed.
    form.ShowDownloadSummary();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep7);
    EXPECT_EQ(form.TabSheetStep6->LabelSpeed->text(), QStringLiteral("..."));
    EXPECT_EQ(form.TabSheetStep6->LabelProgressBarDownload->text(), QStringLiteral("0%"));
    EXPECT_EQ(form.TabSheetStep6->ListViewURLDownload->topLevelItemCount(), 0);
    EXPECT_EQ(form.TabSheetStep5->ListViewInputURL->count(), 0);
    EXPECT_TRUE(GlobalVars().StreamURLs[3].empty());
    EXPECT_EQ(form.TabSheetStep7->LabelURLTotalFiles->text(), QStringLiteral("4"));
    EXPECT_EQ(form.TabSheetStep7->LabelURLSucedded->text(), QStringLiteral("3"));
    EXPECT_EQ(form.TabSheetStep7->LabelURLFailed->text(), QStringLiteral("1"));

    // On the download summary, Exit asks about quitting; Finish returns to the mode page.
    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::No), QStringLiteral("Are you sure to quit now?"));
    form.ActionNext->trigger();
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);

    // Cancel on the link page empties the links.
    form.ActionNext->trigger();
    form.TabSheetStep5->ListViewInputURL->addItem(QStringLiteral("http://www.youtube.com/watch?v=def"));
    // A confirmed Cancel on the link page goes back to the mode page and empties the links.
    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::Yes), QStringLiteral("Are you sure to cancel?"));
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);
    EXPECT_EQ(form.TabSheetStep5->ListViewInputURL->count(), 0);
}

TEST_F(WizardTest, SkinLayoutPositions)
{
    struct TExpected
    {
        const char* Skin;
        QPoint Min, Close, Help;
        int Log, Back, Next, Exit, Row;
        QPoint Page, Title;
        bool Chrome, Bold;
        int MenuShift;
    };
    // The rows for "4" and "x" match skin "0", so any other Skin value takes that layout. Only
    // skin "3" drops the chrome buttons and the bold title, and only skin "2" shifts the help
    // menu.
    const TExpected table[] = {
        {"0", {696, 4}, {728, 4}, {40, 510}, 138, 426, 522, 672, 510, {203, 74}, {24, 43}, true, true, 0},
        {"1", {766, 3}, {794, 3}, {25, 566}, 120, 400, 495, 730, 566, {240, 110}, {252, 70}, true, true, 0},
        {"2", {696, 6}, {728, 4}, {40, 513}, 138, 426, 522, 672, 513, {198, 74}, {24, 43}, true, true, 5},
        {"3", {696, 4}, {728, 4}, {10, 515}, 120, 350, 460, 665, 515, {203, 74}, {215, 55}, false, false, 0},
        {"4", {696, 4}, {728, 4}, {40, 510}, 138, 426, 522, 672, 510, {203, 74}, {24, 43}, true, true, 0},
        {"x", {696, 4}, {728, 4}, {40, 510}, 138, 426, 522, 672, 510, {203, 74}, {24, 43}, true, true, 0},
    };
    for (const TExpected& e : table)
    {
        SCOPED_TRACE(e.Skin);
        // Each row starts from clean globals, and the m_form.reset at the end of the loop destroys
        // this form before the next Start.
        GlobalVars() = TGlobalVars{};
        TFormMain& form = Start(Edition().WithSkin(e.Skin));
        EXPECT_EQ(form.ButtonMin->pos(), e.Min);
        EXPECT_EQ(form.ButtonClose->pos(), e.Close);
        EXPECT_EQ(form.ButtonHelp->pos(), e.Help);
        EXPECT_EQ(form.ButtonLog->pos(), QPoint(e.Log, e.Row));
        EXPECT_EQ(form.ButtonBack->pos(), QPoint(e.Back, e.Row));
        EXPECT_EQ(form.ButtonNext->pos(), QPoint(e.Next, e.Row));
        EXPECT_EQ(form.ButtonExit->pos(), QPoint(e.Exit, e.Row));
        EXPECT_EQ(form.PageControlMain->pos(), e.Page);
        EXPECT_EQ(form.LabelTitle->pos(), e.Title);
        EXPECT_EQ(form.LabelTitle->font().bold(), e.Bold);
        EXPECT_EQ(form.Skin().ChromeButtons, e.Chrome);
        // The menu opens at the Help button's bottom-left corner in screen coordinates, plus the
        // shift. For skin "2" that is the window origin plus (40 + 5, 513 + button height).
        EXPECT_EQ(form.HelpMenuPosition(),
                  form.mapToGlobal(QPoint(0, 0)) + e.Help + QPoint(e.MenuShift, form.ButtonHelp->height()));
        if (std::string(e.Skin) == "3")
        {
            // Under the logo card, off its artwork.
            EXPECT_EQ(form.LabelVersion->y(), 480);
            EXPECT_EQ(form.LabelMoreTools->y(), 496);
        }
        // The window is its skin picture's logical size, whatever the screen's ratio.
        EXPECT_EQ(form.size(), e.Skin == std::string("1") ? QSize(824, 606) : QSize(760, 550));
        // The tools link stays a few pixels clear of the Help button below it.
        EXPECT_FALSE(form.LabelMoreTools->geometry().adjusted(0, 0, 0, 2).intersects(form.ButtonHelp->geometry()));
        m_form.reset();
    }
}

TEST_F(WizardTest, EditionChromeAndHelpMenu)
{
    {
        // This edition name hides the version, the tools link, Help and Log.
        TFormMain& form = Start(Edition("Orbelline Tube Grabber")); // minimal chrome
        EXPECT_TRUE(form.LabelVersion->isHidden());
        EXPECT_TRUE(form.LabelMoreTools->isHidden());
        EXPECT_TRUE(form.ButtonHelp->isHidden());
        EXPECT_TRUE(form.ButtonLog->isHidden());
        m_form.reset();
    }
    {
        TFormMain& form = Start(Edition("Halcyra Video Converter")); // plain tools wording
        // Not done right after construction: the after-show work is queued and runs inside
        // processEvents.
        EXPECT_FALSE(form.AfterShowDone());
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.AfterShowDone());
        EXPECT_EQ(form.LabelMoreTools->text(), QStringLiteral("more tools..."));
        EXPECT_EQ(form.ActionMoreFreeTools->text(), QStringLiteral("More Tools..."));
        m_form.reset();
    }
    // A name with no special handling keeps Help visible and uses the "free tools" wording.
    TFormMain& form = Start(Edition("No Such Edition"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.ButtonHelp->isHidden());
    EXPECT_EQ(form.LabelMoreTools->text(), QStringLiteral("more free tools..."));
    QStringList entries;
    for (const QAction* action : form.PopupMenuHelp->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Help Content"), QStringLiteral("How Tos && Tutorial Videos..."),
                                    QStringLiteral("-"), QStringLiteral("Home Page..."),
                                    QStringLiteral("More Free Tools..."), QStringLiteral("-"),
                                    QStringLiteral("Check for Updates..."),
                                    QStringLiteral("Contact Technical Support..."), QStringLiteral("-"),
                                    QStringLiteral("About")}));
    EXPECT_EQ(form.ActionHelpContent->shortcut(), QKeySequence(Qt::Key_F1));
    form.ButtonLog->click();
    // The Log button shows the log window that was passed to the form.
    EXPECT_TRUE(m_log->isVisible());
    EXPECT_EQ(form.ActionExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
}

TEST_F(WizardTest, FirstRunCentresAndCloseWritesSettingsAndPlacements)
{
    TFormMain& form = Start(Edition("Settings/Edition"));
    // The edition name's slash becomes a space in the folder name.
    const std::string folder = m_root + "config/Settings Edition/";
    EXPECT_EQ(GlobalVars().SettingsFolder, folder);
    ASSERT_TRUE(FileExists(folder + SettingsFileName)); // the first run writes the defaults at once
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The first run centres the window on the primary screen. For example, a 1920x1080 screen and
    // a 760x550 window give (580, 265).
    EXPECT_EQ(form.pos(), QPoint((screen.width() - form.width()) / 2, (screen.height() - form.height()) / 2));

    // Closing from the progress page asks nothing, stops the work and writes everything.
    GlobalVars().OutputFileDir = "/somewhere/else/";
    form.PageControlMain->setCurrentIndex(TFormMain::tsStep3);
    form.move(10, 20);
    EXPECT_TRUE(form.close());
    // Closing from the conversion progress page requests a stop with closing = true and also
    // aborts downloads once, without asking first.
    EXPECT_EQ(m_stops, std::vector<bool>{true});
    EXPECT_EQ(m_aborts, 1);
    EXPECT_FALSE(form.ClipboardWatched());
    TIniFile ini(folder + SettingsFileName);
    EXPECT_EQ(ini.ReadString("System", "OutputFileDir", ""), "/somewhere/else/");
    EXPECT_EQ(ini.ReadInteger("Form", "x", -1), form.x());
    EXPECT_EQ(ini.ReadInteger("Form", "y", -1), form.y());
    // The log window's placement is written during the same close.
    EXPECT_NE(ini.ReadInteger("FormLog", "width", -1), -1);
    m_form.reset();

    // The next run reads the file: no centring, the saved position comes back.
    GlobalVars() = TGlobalVars{};
    TFormMain& again = Start(Edition("Settings/Edition"));
    EXPECT_EQ(GlobalVars().OutputFileDir, "/somewhere/else/");
    EXPECT_EQ(again.pos(), QPoint(10, 20));
}

TEST_F(WizardTest, EditionDefaultsApplyOnlyUntilSettingsExist)
{
    Start(Edition("Defaults").WithExtra("DefaultClass=7\nDefaultAudio=258\nDefaultVideo=4\n"));
    // The edition's defaults are applied only on a first run. The test expects class 0 for
    // DefaultClass=7 and audio 2 for DefaultAudio=258, while DefaultVideo=4 is taken as written.
    EXPECT_EQ(GlobalVars().OutputFormatClass, 0);
    EXPECT_EQ(GlobalVars().OutputAudioFormat, 2);
    EXPECT_EQ(GlobalVars().OutputVideoFormat, 4);
    GlobalVars().OutputAudioFormat = 5;
    m_form->close();
    m_form.reset();

    // The stored choice wins over the edition's first-run default on the next start.
    GlobalVars() = TGlobalVars{};
    Start(Edition("Defaults").WithExtra("DefaultClass=2\nDefaultAudio=1\n"));
    // The edition now names other defaults, yet the stored audio 5 and class 0 win.
    EXPECT_EQ(GlobalVars().OutputAudioFormat, 5);
    EXPECT_EQ(GlobalVars().OutputFormatClass, 0);
}

TEST_F(WizardTest, CloseReportsUnwritableSettingsAndGoesOn)
{
    TFormMain& form = Start();
    // A folder in the place of the settings file makes every write fail.
    const std::string blocked = m_root + "blocked/";
    // ForceDirectories makes a folder under the settings file's own name.
    ASSERT_TRUE(ForceDirectories(blocked + SettingsFileName));
    GlobalVars().SettingsFolder = blocked;
    TDialogAnswerer answerer(QMessageBox::Ok);
    // The close still succeeds and hides the window after one Critical box.
    EXPECT_TRUE(form.close());
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(answerer.Last().Icon, QMessageBox::Critical);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(WizardTest, ExitConfirmedOnModePageClosesTheWindow)
{
    TFormMain& form = Start();
    form.show();
    EXPECT_EQ(PressAnswering(form.ActionExit, QMessageBox::Yes), QStringLiteral("Are you sure to quit now?"));
    EXPECT_FALSE(form.isVisible());
    // Confirming Exit on the mode page closes the window, which requests a stop with closing =
    // true.
    EXPECT_EQ(m_stops, std::vector<bool>{true});
}

TEST_F(WizardTest, ListCommandsFollowRowsAndSelection)
{
    TFormMain& form = Start(Edition().WithoutDownload());
    TPageInputList& list = *form.TabSheetStep1;
    const auto enabled = [&] {
        // Order: Delete, Clear, Play, Move Up, Move Down. Rows without a selection enable only
        // Clear; the first row disables Move Up and the last disables Move Down.
        return std::vector<bool>{list.ActionDelete->isEnabled(), list.ActionClear->isEnabled(),
                                 list.ActionPlay->isEnabled(), list.ActionMoveUp->isEnabled(),
                                 list.ActionMoveDown->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
    AddRows(3);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false, false, false}));
    list.GridInput->selectRow(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, true}));
    list.GridInput->selectRow(2);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, false}));

    // Moving keeps the moved row selected; deleting selects the row now at that place or the last.
    list.ActionMoveUp->trigger();
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(list.GridInput->Model()->Cell(1, icFileFullName), QStringLiteral("/media/clip2.avi"));
    list.ActionDelete->trigger();
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, false}));
    list.ActionClear->trigger();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(WizardTest, FilesDroppedOnTheWindowReachTheInputListOnlyOnItsPage)
{
    TFormMain& form = Start();
    const QString folder = ToQ(m_root) + u"dropped";
    // mkpath turns "album.avi" into a folder, so only its name looks like a video.
    QDir().mkpath(folder + u"/album.avi");
    QFile text(folder + u"/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    const QString missing = folder + u"/missing.avi";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder + u"/album.avi"), QUrl::fromLocalFile(text.fileName()),
                  QUrl::fromLocalFile(missing)});
    const auto drop = [&] {
        // Acceptance is decided on drag-enter, so that result is returned after the drop has run.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
        QCoreApplication::processEvents(); // the files are added after the drop
        return enter.isAccepted();
    };

    // The mode page refuses the drop.
    {
        TDialogAnswerer none(QMessageBox::Ok);
        EXPECT_FALSE(drop());
        // On the mode page, nothing is added and no box opens.
        EXPECT_EQ(none.Answered(), 0);
        EXPECT_TRUE(GlobalVars().FailedFiles.empty());
    }

    // On the input list the folder and the text file are skipped; the missing video is tried and
    // reported in the dialog and the log window.
    form.TabSheetMode->RadioButtonConvertVideo->setChecked(true);
    form.ActionNext->trigger();
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep1);
    QString title;
    TDialogAnswerer failed([&](QDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_TRUE(drop());
    EXPECT_EQ(failed.Answered(), 1);
    EXPECT_EQ(title, QStringLiteral("Failed to Add Files"));
    // Only the missing video fails; the folder and the text file are skipped before any attempt.
    ASSERT_EQ(GlobalVars().FailedFiles.size(), 1u);
    EXPECT_EQ(m_log->Lines().filter(QStringLiteral("File load error: ")),
              QStringList{u"File load error: " + ToQ(GlobalVars().FailedFiles[0])});
    // The failed file never reaches the grid.
    EXPECT_EQ(form.TabSheetStep1->RowCount(), 0);
}

TEST_F(WizardTest, ClipboardFlagFollowsTheClipboard)
{
    TFormMain& form = Start();
    ASSERT_TRUE(form.ClipboardWatched());
    QGuiApplication::clipboard()->setText(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    // QTRY_VERIFY keeps processing events until it passes or times out, because clipboard changes
    // reach the form through the event loop.
    QTRY_VERIFY(!form.ClipboardHasNoText());
    QGuiApplication::clipboard()->clear();
    QTRY_VERIFY(form.ClipboardHasNoText());
    // QClipboard takes ownership of the mime data, so it is created with new and never deleted
    // here.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    // Image-only contents count as no text.
    QTRY_VERIFY(form.ClipboardHasNoText());
}

TEST_F(WizardTest, EngineLoadFailureKeepsTheWindowWithoutWatchOrAfterShow)
{
    // The loader fills in the message and reports failure; the test expects that message to become
    // the only log line.
    TFormMain& form = Start(Edition(), [](std::string& message) {
        message = "Load library avcodec error: not found";
        return false;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log->Lines(), QStringList{QStringLiteral("Load library avcodec error: not found")});
    EXPECT_EQ(form.CurrentPage(), TFormMain::tsMode);
    // After a failed load, the window stays on the mode page with neither the clipboard watch nor
    // the after-show work started.
    EXPECT_FALSE(form.ClipboardWatched());
    EXPECT_FALSE(form.AfterShowDone());
}

TEST_F(WizardTest, ShippedPicturesShapeTheWindow)
{
    const QByteArray bin = qgetenv("VX_BIN_DIR");
    // Skipped when the resource folder variable is missing or the main picture is absent from it.
    if (bin.isEmpty() || !QFile::exists(QString::fromUtf8(bin) + u"/sounds/res/main.bmp"))
        GTEST_SKIP() << "no generated resource folder";
    m_programFolder = IncludeBackslash(bin.toStdString());
    for (const char* skin : {"0", "1", "2", "3"})
    {
        SCOPED_TRACE(skin);
        GlobalVars() = TGlobalVars{};
        // Skin "0" uses an empty Res; the other skins use their own number as Res.
        TFormMain& form = Start(Edition().WithSkin(skin).WithRes(std::string(skin) == "0" ? "" : skin));
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Each window is frameless and sized to its skin, has a loaded top logo, and can be
        // grabbed as an image.
        EXPECT_EQ(form.size(), std::string(skin) == "1" ? QSize(824, 606) : QSize(760, 550));
        EXPECT_FALSE(form.ImageTopLogo->pixmap().isNull());
        EXPECT_FALSE(form.grab().isNull());
        m_form.reset();
    }
}

TEST_F(WizardTest, LogosDragTheWindow)
{
    m_programFolder = IncludeBackslash(qgetenv("VX_BIN_DIR").toStdString());
    TFormMain& form = Start();
    // Without a loaded logo there is nothing to drag, so the test is skipped.
    if (form.ImageTopLogo->pixmap().isNull())
        GTEST_SKIP() << "no generated resource folder";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    QTest::mousePress(form.ImageTopLogo, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(form.ImageTopLogo, QPoint(60, 40));
    QTest::mouseRelease(form.ImageTopLogo, Qt::LeftButton, {}, QPoint(60, 40));
    // Platforms with a system move take over the drag themselves; offscreen has none.
    if (form.windowHandle()->startSystemMove())
        GTEST_SKIP() << "the window system moves the window";
    // Pressing at (10, 10) and moving to (60, 40) should move the window by (50, 30).
    EXPECT_EQ(form.pos(), start + QPoint(50, 30));
}
