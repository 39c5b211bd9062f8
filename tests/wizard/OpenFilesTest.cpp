// Files named on the command line (a file manager's "Open with"): the main window shows the input
// list with them probed and listed, and reports the ones it cannot add in the usual dialog.

#include "DialogAnswerer.h"
#include "FFLoad.h"
#include "InputFileList.h"
#include "InputFileProbe.h"
#include "Log.h"
#include "Main.h"
#include "MediaFixtures.h"
#include "PagesConvert.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace
{
class OpenFilesTest : public ::testing::Test
{
protected:
    // The libraries are loaded once for the whole suite. If loading fails, every test stops and
    // the message from LastLoadError is shown.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }

    void SetUp() override
    {
        // The temporary folder is checked before its path becomes the root for everything below.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/";
        // Pointing XDG_CONFIG_HOME into the temporary folder makes Qt's config locations resolve
        // there for this process.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        // The globals are reset for each test so that state such as FailedFiles cannot carry over.
        // The second test counts exactly one failed file.
        GlobalVars() = TGlobalVars{};
        // An edition with the download mode: it starts on the mode page, not on the input list.
        std::ofstream(m_root + "lame.dll") << "[SYSTEM]\nName=Open Test Edition\nDownload=1\n";
        SetApplicationTitle("Open Test Edition");
        TMainSetup setup;
        setup.EditionFile = m_root + "lame.dll";
        setup.ProgramFolder = m_root;
        m_log = std::make_unique<TFormLog>();
        // The main form gets a raw pointer to the log form, so the log must outlive it.
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        m_form->show();
    }

    void TearDown() override
    {
        // The form is destroyed before the log because it holds m_log.get().
        m_form.reset();
        m_log.reset();
    }

    // Returns the full file name shown in a given row of the step 1 input grid.
    QString Listed(int row) const { return m_form->TabSheetStep1->GridInput->Model()->Cell(row, icFileFullName); }

    QTemporaryDir m_dir;
    std::string m_root;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
};
} // namespace

TEST_F(OpenFilesTest, TwoFilesOpenTheInputListWithBothRows)
{
    // This precondition shows that any change of page afterwards comes from OpenFiles.
    ASSERT_EQ(m_form->CurrentPage(), TFormMain::tsMode);
    const std::string clip = MediaFixtures::AviMpeg4Mp2();
    const std::string song = MediaFixtures::AudioOnlyMp3();
    // Any dialog would be answered with Ok. Answered() staying 0 proves that none appeared.
    TDialogAnswerer none(QMessageBox::Ok);
    m_form->OpenFiles({clip, song});
    EXPECT_EQ(none.Answered(), 0);
    EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep1);
    ASSERT_EQ(m_form->TabSheetStep1->RowCount(), 2);
    EXPECT_EQ(Listed(0), ToQ(clip));
    EXPECT_EQ(Listed(1), ToQ(song));
    EXPECT_TRUE(m_form->ActionNext->isEnabled());
}

TEST_F(OpenFilesTest, AnUnsupportedFileGoesToTheFailedFilesDialog)
{
    const std::string clip = MediaFixtures::AviMpeg4Mp2();
    const std::string notes = MediaFixtures::TextFile("notes.txt", "not a media file\n");
    QString title;
    // The callback records the title and rejects the dialog, so OpenFiles can return.
    TDialogAnswerer failed([&](QDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    // The unsupported file comes first, so the clip after it must still be added.
    m_form->OpenFiles({notes, clip});
    EXPECT_EQ(failed.Answered(), 1);
    EXPECT_EQ(title, QStringLiteral("Failed to Add Files"));
    ASSERT_EQ(GlobalVars().FailedFiles.size(), 1u);
    ASSERT_EQ(m_form->TabSheetStep1->RowCount(), 1);
    EXPECT_EQ(Listed(0), ToQ(clip));
}

TEST_F(OpenFilesTest, NoFilesLeaveTheStartPage)
{
    // An empty list changes nothing: the window stays on the mode page with no rows.
    m_form->OpenFiles({});
    EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsMode);
    EXPECT_EQ(m_form->TabSheetStep1->RowCount(), 0);
}
