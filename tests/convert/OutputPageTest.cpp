// The output page driven through its real widgets (offscreen): the button layout an edition's
// switches give, what entering and leaving the page shows and stores, the category and format
// buttons, and the folder picker.

#include "OutputPage.h"
#include "DialogAnswerer.h"
#include "PresetCatalogue.h"
#include "Settings.h"
#include "SkinWidgets.h"
#include "UtilFuncsGui.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// Lets gtest print a QRect as its x, y, width and height when a geometry comparison fails, instead
// of dumping its bytes.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}

namespace
{
using TSwitches = std::array<bool, FormatSwitchCount>;

// Switch array with only the named formats on, matching each key against FormatSwitchKeys by
// string comparison. A key that matches no entry turns nothing on, and a key given twice just sets
// the same entry again.
TSwitches SwitchesOn(std::initializer_list<const char*> keys)
{
    // Value-initialised, so every switch not named stays off.
    TSwitches switches{};
    for (const char* key : keys)
        for (int i = 0; i < FormatSwitchCount; ++i)
            if (std::string(FormatSwitchKeys[i]) == key)
                switches[i] = true;
    return switches;
}

// Every switch set to the same value, for an edition that offers all formats or none.
TSwitches AllSwitches(bool on)
{
    TSwitches switches{};
    switches.fill(on);
    return switches;
}

// Holds the settings the page reads and writes, and the page under test, rebuilt by each call to
// Page.
class OutputPageTest : public ::testing::Test
{
protected:
    // The page at the wizard's page-area size (525 x 425).
    TOutputPage& Page(const TSwitches& switches)
    {
        // Each call destroys the previous page, so a reference returned by an earlier call must
        // not be used after the next one; the same settings object is reused by every page.
        m_page = std::make_unique<TOutputPage>(m_vars);
        m_page->resize(525, 425);
        m_page->SetFormatSwitches(switches);
        return *m_page;
    }

    // The button's rectangle relative to its parent, that is, in the coordinates of its class
    // page.
    QRect Geometry(int formatClass, int formatIndex) const
    {
        return m_page->FormatButton(formatClass, formatIndex)->geometry();
    }

    // Shown when its page is: the class pages other than the current one are hidden as a whole.
    static bool Shown(QWidget* widget) { return widget->isVisibleTo(widget->parentWidget()); }

    // Clicks a button through the mouse, as a user would.
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The page reads these on ShowOutputSettings and writes them on clicks and on
    // StoreOutputSettings.
    TGlobalVars m_vars;
    // Declared after m_vars, so it is destroyed first and the page never outlives the settings it
    // was built with.
    std::unique_ptr<TOutputPage> m_page;
};

// Cells are 62 x 57 with a column pitch of 64 from a left margin of 10 and a row pitch of 60 from
// a top of 5. At 525 wide eight columns fit (the eighth at 10 + 7 * 64 = 458, ending at 519), so
// the ninth format wraps to x 10, y 65.
TEST_F(OutputPageTest, NineVideoFormatsFillEightColumnsThenWrap)
{
    Page(SwitchesOn({"AVI", "MP4", "FLV", "SWF", "MPEG", "RM", "WMV", "MOV", "3GP"}));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(Geometry(fcVideo, k), QRect(10 + k * 64, 5, 62, 57)) << k;
    EXPECT_EQ(Geometry(fcVideo, 8), QRect(10, 65, 62, 57));
    // One class offered: the formats sit higher, and the preset lists below the second row.
    EXPECT_EQ(m_page->RzPageControlToFormat->y(), TOutputPage::SingleClassFormatAreaTop);
    QComboBox* list = m_page->PresetList(fcVideo, 0);
    // The list's top, taken in the video tab's coordinates, must lie below the second row's bottom
    // at 65 + 57 = 122, so it cannot cover the wrapped ninth button.
    EXPECT_GT(list->mapTo(m_page->TabSheetToFormatVideo, QPoint(0, 0)).y(), 65 + 57);

    // A hidden format leaves no gap: the rest move up by one cell.
    Page(SwitchesOn({"AVI", "FLV", "SWF", "MPEG", "RM", "WMV", "MOV", "3GP"}));
    // MP4 is off, so format 1 is hidden and FLV (format 2) takes the second cell at 10 + 64 = 74;
    // 3GP, the eighth visible button, ends the first row at 458.
    EXPECT_FALSE(Shown(m_page->FormatButton(fcVideo, 1)));
    EXPECT_EQ(Geometry(fcVideo, 2), QRect(74, 5, 62, 57));
    EXPECT_EQ(Geometry(fcVideo, 8), QRect(458, 5, 62, 57));

    // A narrower page takes fewer columns; the layout follows the width.
    m_page->show();
    // The page was shown first so that this resize reaches it at once; a hidden widget gets its
    // pending resize only when it is shown.
    m_page->resize(300, 425);
    // (300 - 12) div 62 = 4 columns; MPEG is the fourth visible button, RM the fifth.
    EXPECT_EQ(Geometry(fcVideo, 4), QRect(10 + 3 * 64, 5, 62, 57));
    // RM is the fifth visible button, so with four columns it opens the second row.
    EXPECT_EQ(Geometry(fcVideo, 5), QRect(10, 65, 62, 57));
}

TEST_F(OutputPageTest, CategoryButtonsFollowTheClassesAnEditionOffers)
{
    {
        SCOPED_TRACE("one class: no category buttons, format area higher");
        // MP3, WAV and FLAC are all audio formats, so only one class is offered.
        TOutputPage& page = Page(SwitchesOn({"MP3", "WAV", "FLAC"}));
        for (int c = 0; c < FormatClassCount; ++c)
            EXPECT_FALSE(Shown(page.CategoryButton(c))) << c;
        EXPECT_EQ(page.RzPageControlToFormat->y(), TOutputPage::SingleClassFormatAreaTop);
        // Audio format 6 (FLAC) is switched on and shown, while format 2 is not among the switches
        // and stays hidden.
        EXPECT_TRUE(Shown(page.FormatButton(fcAudio, 6)));
        EXPECT_FALSE(Shown(page.FormatButton(fcAudio, 2)));
        // The caption stays above the formats, not under them.
        EXPECT_LE(page.LabelConvertTo->geometry().bottom(), page.RzPageControlToFormat->y());
    }
    {
        SCOPED_TRACE("two classes: packed left to right in class order");
        TOutputPage& page = Page(SwitchesOn({"IPAD", "MP3"}));
        EXPECT_FALSE(Shown(page.ButtonToFormatVideo));
        EXPECT_TRUE(Shown(page.ButtonToFormatDevice));
        EXPECT_TRUE(Shown(page.ButtonToFormatAudio));
        // Each button is 171 wide: the device button starts at 18 and the audio button at 18 + 171
        // = 189, so the hidden video button leaves no gap.
        EXPECT_EQ(page.ButtonToFormatDevice->geometry(), QRect(18, 135, 171, 32));
        EXPECT_EQ(page.ButtonToFormatAudio->geometry(), QRect(189, 135, 171, 32));
        // With two classes the category row is shown, so the format area sits at FormatAreaTop
        // below it.
        EXPECT_EQ(page.RzPageControlToFormat->y(), TOutputPage::FormatAreaTop);
        // The device switches are listed IPOD, IPAD, IPHONE...: "IPAD" shows iPad, the last device format.
        EXPECT_TRUE(Shown(page.FormatButton(fcDevice, 6)));
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(Shown(page.FormatButton(fcDevice, i))) << i;
        // The only visible device button takes the first cell.
        EXPECT_EQ(Geometry(fcDevice, 6), QRect(10, 5, 62, 57));
    }
    {
        SCOPED_TRACE("three classes: the whole row stays on the page");
        TOutputPage& page = Page(AllSwitches(true));
        // Starting at -1 lets the first button begin at any left edge from 0; each later button
        // must start right of the previous one's right edge, so the row keeps class order without
        // overlap.
        int left = -1;
        for (int c = 0; c < FormatClassCount; ++c)
        {
            const QRect button = page.CategoryButton(c)->geometry();
            EXPECT_TRUE(Shown(page.CategoryButton(c)));
            EXPECT_EQ(button.top(), 135);
            EXPECT_GT(button.left(), left);
            // QRect's right() is the last pixel column inside the rectangle, so the page's last
            // column is width() - 1.
            EXPECT_LE(button.right(), page.width() - 1);
            left = button.right();
        }
    }
    {
        SCOPED_TRACE("no switch on: no button at all");
        // With no switch on there is no class at all, and the format area stays at FormatAreaTop
        // rather than the single-class position.
        TOutputPage& page = Page(AllSwitches(false));
        for (int c = 0; c < FormatClassCount; ++c)
        {
            EXPECT_FALSE(Shown(page.CategoryButton(c))) << c;
            for (int i = 0; i < FormatCount(uint8_t(c)); ++i)
                EXPECT_FALSE(Shown(page.FormatButton(c, i))) << c << " " << i;
        }
        EXPECT_EQ(page.RzPageControlToFormat->y(), TOutputPage::FormatAreaTop);
    }
}

TEST_F(OutputPageTest, EnteringThePageShowsTheStoredChoices)
{
    // First-run defaults give every preset slot a value, so each list has an entry to show.
    SetFirstRunDefaults(m_vars);
    m_vars.OutputFileDir = "/data/out/";
    m_vars.OutputFormatClass = fcAudio;
    m_vars.OutputVideoFormat = 6;  // WMV
    m_vars.OutputAudioFormat = 6;  // FLAC
    m_vars.OutputDeviceFormat = 0; // iPod, hidden by the edition
    // WMV, FLAC and AVI are switched on; iPod, the stored device format, is not.
    TOutputPage& page = Page(SwitchesOn({"AVI", "WMV", "FLAC", "MP3"}));
    page.ShowOutputSettings();

    EXPECT_EQ(page.EditOutputDir->text(), QStringLiteral("/data/out/"));
    EXPECT_EQ(page.RzPageControlToFormat->currentWidget(), page.TabSheetToFormatAudio);
    EXPECT_TRUE(page.ButtonToFormatAudio->isChecked());
    EXPECT_FALSE(page.ButtonToFormatVideo->isChecked());
    EXPECT_FALSE(page.ButtonToFormatDevice->isChecked());
    // Only WMV is checked on the video page, though that page is not the current one.
    for (int i = 0; i < FormatCount(fcVideo); ++i)
        EXPECT_EQ(page.FormatButton(fcVideo, i)->isChecked(), i == 6) << i;

    // First-run presets, as the lists show them.
    EXPECT_EQ(page.PresetList(fcVideo, 0)->currentText(),
              QStringLiteral("Video: MPEG4 (DivX, XviD), 1500 kbps, Original; Audio: MP3, 192 kbps"));
    // The list in front is the one of the class's selected format, here WMV's.
    EXPECT_EQ(page.FrontPresetList(fcVideo)->currentText(),
              QStringLiteral("Windows Media Video 9 Standard Quality"));
    EXPECT_EQ(page.FrontPresetList(fcAudio)->currentText(), QStringLiteral("Compression Level 5 (Default)"));
    // A format the edition hides is still selected, and its list is the one in front.
    EXPECT_TRUE(page.FormatButton(fcDevice, 0)->isChecked());
    // The hidden iPod button is still the selected device format, and its list is the device
    // page's front list.
    EXPECT_EQ(page.FrontPresetList(fcDevice), page.PresetList(fcDevice, 0));
    EXPECT_EQ(
        page.FrontPresetList(fcDevice)->currentText(),
        QStringLiteral("iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)"));

    // Values outside the catalogue select nothing new and keep the rest.
    m_vars.OutputFormatClass = 3;
    m_vars.OutputDeviceFormat = 7;
    m_vars.OutputVideoFormat = 2; // FLV
    page.ShowOutputSettings();
    EXPECT_EQ(page.RzPageControlToFormat->currentWidget(), page.TabSheetToFormatAudio);
    EXPECT_TRUE(page.ButtonToFormatAudio->isChecked());
    EXPECT_EQ(m_vars.OutputFormatClass, 3);
    EXPECT_TRUE(page.FormatButton(fcDevice, 0)->isChecked());
    EXPECT_EQ(m_vars.OutputDeviceFormat, 7);
    EXPECT_TRUE(page.FormatButton(fcVideo, 2)->isChecked());
    EXPECT_FALSE(page.FormatButton(fcVideo, 6)->isChecked());
}

TEST_F(OutputPageTest, LeavingThePageStoresFolderAndEveryPreset)
{
    SetFirstRunDefaults(m_vars);
    // Neither value is a valid index into its list.
    m_vars.Presets[psAVI] = 29; // one past the end of AVI's 29 presets
    m_vars.Presets[psMP2] = -7;
    m_vars.Presets[psM4A] = 1; // the last one
    TOutputPage& page = Page(AllSwitches(true));
    page.ShowOutputSettings();
    // An out-of-range stored index leaves the list with no selection: index -1 and empty text.
    EXPECT_EQ(page.PresetList(fcVideo, 0)->currentIndex(), -1);
    EXPECT_TRUE(page.PresetList(fcVideo, 0)->currentText().isEmpty());

    // The list of device format 5 stores into the psMobilePhone slot, as checked below.
    page.PresetList(fcDevice, 5)->setCurrentIndex(3);
    page.EditOutputDir->setText(QStringLiteral("/typed/by hand"));
    page.StoreOutputSettings();
    // A trailing slash is added when the typed folder lacks one, and not doubled when it already
    // has one, as the last step shows.
    EXPECT_EQ(m_vars.OutputFileDir, "/typed/by hand/");
    // Both invalid presets come back as -1 because their lists have no selection; M4A's last valid
    // index 1 is kept as it was.
    EXPECT_EQ(m_vars.Presets[psAVI], -1);
    EXPECT_EQ(m_vars.Presets[psMP2], -1);
    EXPECT_EQ(m_vars.Presets[psM4A], 1);
    EXPECT_EQ(m_vars.Presets[psMobilePhone], 3);

    TGlobalVars defaults;
    SetFirstRunDefaults(defaults);
    // Every slot not touched above still equals its first-run default, so storing every list
    // changes nothing that was left alone.
    for (const TFormatInfo& format : AllFormats())
    {
        if (format.Slot == psAVI || format.Slot == psMP2 || format.Slot == psM4A ||
            format.Slot == psMobilePhone)
            continue;
        EXPECT_EQ(m_vars.Presets[format.Slot], defaults.Presets[format.Slot]) << format.Name;
    }

    page.EditOutputDir->setText(QStringLiteral("/already/"));
    page.StoreOutputSettings();
    EXPECT_EQ(m_vars.OutputFileDir, "/already/");
}

TEST_F(OutputPageTest, SwitchingCategoriesKeepsEachClassFormatAndPreset)
{
    SetFirstRunDefaults(m_vars);
    TOutputPage& page = Page(AllSwitches(true));
    // Shown so that the mouse clicks land on visible widgets.
    page.show();
    page.ShowOutputSettings();

    Click(page.ButtonToFormatVideo);
    Click(page.FormatButton(fcVideo, 7)); // MOV
    page.FrontPresetList(fcVideo)->setCurrentIndex(4);
    // Clicks write the class and format into m_vars at once, with no call to StoreOutputSettings.
    EXPECT_EQ(m_vars.OutputFormatClass, fcVideo);
    EXPECT_EQ(m_vars.OutputVideoFormat, 7);

    Click(page.ButtonToFormatAudio);
    Click(page.FormatButton(fcAudio, 3)); // OGG
    page.FrontPresetList(fcAudio)->setCurrentIndex(1);
    EXPECT_EQ(m_vars.OutputFormatClass, fcAudio);
    EXPECT_EQ(m_vars.OutputAudioFormat, 3);
    // Changing to audio leaves the stored video format at MOV.
    EXPECT_EQ(m_vars.OutputVideoFormat, 7);

    // A format button of another class page changes that class's format only, never the class.
    page.SelectFormat(fcDevice, 3);
    EXPECT_EQ(m_vars.OutputFormatClass, fcAudio);
    EXPECT_EQ(m_vars.OutputDeviceFormat, 3);

    Click(page.ButtonToFormatVideo);
    EXPECT_EQ(m_vars.OutputFormatClass, fcVideo);
    EXPECT_EQ(page.RzPageControlToFormat->currentWidget(), page.TabSheetToFormatVideo);
    EXPECT_TRUE(page.FormatButton(fcVideo, 7)->isChecked());
    // Returning to video brings back MOV's list with its index 4, and the audio page's OGG list
    // keeps index 1.
    EXPECT_EQ(page.FrontPresetList(fcVideo), page.PresetList(fcVideo, 7));
    EXPECT_EQ(page.FrontPresetList(fcVideo)->currentIndex(), 4);
    EXPECT_EQ(page.PresetList(fcAudio, 3)->currentIndex(), 1);

    // The selected buttons stay checked when clicked again, and nothing changes.
    Click(page.ButtonToFormatVideo);
    Click(page.FormatButton(fcVideo, 7));
    EXPECT_TRUE(page.ButtonToFormatVideo->isChecked());
    EXPECT_TRUE(page.FormatButton(fcVideo, 7)->isChecked());
    EXPECT_EQ(m_vars.OutputFormatClass, fcVideo);
    EXPECT_EQ(m_vars.OutputVideoFormat, 7);

    // The preset indices chosen in the lists reach m_vars only now.
    page.StoreOutputSettings();
    EXPECT_EQ(m_vars.Presets[psMOV], 4);
    EXPECT_EQ(m_vars.Presets[psOGG], 1);
}

TEST_F(OutputPageTest, SelectPicksAFolderThroughThePickerAndCancelKeepsEverything)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Two real folders, one stored and one to choose, so that the picker opens at a real directory
    // and can return one.
    const QString stored = temp.path() + QStringLiteral("/stored");
    const QString chosen = temp.path() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(stored) && QDir().mkpath(chosen));
    m_vars.OutputFileDir = FromQ(stored) + "/";
    TOutputPage& page = Page(AllSwitches(true));
    page.ShowOutputSettings();
    // The typed text differs from the stored folder, which shows which of the two the picker opens
    // at.
    page.EditOutputDir->setText(QStringLiteral("/typed, not stored"));

    QString openedAt;
    QString title;
    {
        // The answerer receives the dialog the click opens; this callback records where the picker
        // opened and its title, then cancels.
        TDialogAnswerer answerer(
            [&](QDialog* dialog)
            {
                auto* picker = qobject_cast<QFileDialog*>(dialog);
                ASSERT_NE(picker, nullptr);
                openedAt = picker->directory().absolutePath();
                title = picker->windowTitle();
                dialog->reject();
            });
        page.ButtonSelectDir->click();
        // Each click must open exactly one dialog.
        EXPECT_EQ(answerer.Answered(), 1);
    }
    EXPECT_EQ(openedAt, stored); // the stored folder, not the edited text
    EXPECT_EQ(title, QStringLiteral("Please select a folder"));
    // Cancelling leaves both the typed text and the stored folder as they were.
    EXPECT_EQ(page.EditOutputDir->text(), QStringLiteral("/typed, not stored"));
    EXPECT_EQ(m_vars.OutputFileDir, FromQ(stored) + "/");

    {
        TDialogAnswerer answerer(
            [&](QDialog* dialog)
            {
                auto* picker = qobject_cast<QFileDialog*>(dialog);
                ASSERT_NE(picker, nullptr);
                // Accepting at the chosen folder stores it with a trailing slash and shows the
                // same text in the edit box.
                picker->setDirectory(chosen);
                dialog->accept();
            });
        page.ButtonSelectDir->click();
        EXPECT_EQ(answerer.Answered(), 1);
    }
    EXPECT_EQ(m_vars.OutputFileDir, FromQ(chosen) + "/");
    EXPECT_EQ(page.EditOutputDir->text(), chosen + u'/');
}
} // namespace
