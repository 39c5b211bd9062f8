// No text cut off at the program's font (offscreen): every page of the wizard in every skin with
// the shipped pictures, the output page's preset lists, the progress list's columns, the About
// boxes, the "Failed to Add Files" rows, the compact skin's side bar and the log window's size.

#include "About.h"
#include "AboutPaid.h"
#include "AddFailed.h"
#include "Log.h"
#include "Main.h"
#include "OutputPage.h"
#include "PageWidgets.h"
#include "PagesConvert.h"
#include "PresetCatalogue.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// The program's own face and size (app/exe/main.cpp).
QFont ProgramFont()
{
    // Every layout test measures at this font, since SetUp applies it to the whole application.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    return font;
}

QString Shown(QString text)
{
    // Removes each & not followed by another &, the way mnemonics are drawn: "&Save" becomes
    // "Save" and "A && B" becomes "A & B".
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QString Offender(const QWidget* widget, const QString& text, int needed, int has)
{
    // Gives class, object name, text, needed and available pixels, so a failure says which control
    // to widen.
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
        .arg(QString::fromUtf8(widget->metaObject()->className()), widget->objectName(), text)
        .arg(needed)
        .arg(has);
}

// The room a button's style leaves for its caption.
int CaptionRoom(const QAbstractButton* button)
{
    // The option carries the button's state and caption, so the style reports the space it really
    // leaves for the text.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(button))
        return button->contentsRect().width() - 4; // picture buttons draw the caption over themselves
    return button->style()->subElementRect(contents, &option, button).width();
}

void CheckLabel(const QLabel* label, QStringList& offenders)
{
    // Empty labels and picture labels have no text to clip.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    if (label->wordWrap())
    {
        // A wrapped label can always fit its width, so what matters is the height it needs at that
        // width.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            offenders << Offender(label, label->text(), needed, label->height()) + u" (height)";
        return;
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > label->width())
        offenders << Offender(label, label->text(), hint.width(), label->width());
    // Single-line labels are also checked for a line height that their contents rectangle cuts
    // off.
    if (label->fontMetrics().height() > label->contentsRect().height())
        offenders << Offender(label, label->text(), label->fontMetrics().height(), label->contentsRect().height())
                         + u" (height)";
}

void CheckButton(const QAbstractButton* button, QStringList& offenders)
{
    // Measuring the shown text keeps mnemonic markers from counting toward the width.
    const QString text = Shown(button->text());
    if (text.isEmpty())
        return;
    const int needed = button->fontMetrics().horizontalAdvance(text);
    const int room = CaptionRoom(button);
    if (needed > room)
        offenders << Offender(button, text, needed, room);
    // The height check uses the whole button, not the caption area.
    if (button->fontMetrics().height() > button->height())
        offenders << Offender(button, text, button->fontMetrics().height(), button->height()) + u" (height)";
}

void CheckComboBox(const QComboBox* combo, QStringList& offenders)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // Only the current text is measured against the edit field; the popup's items are checked by
    // the preset list test.
    const int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (needed > room)
        offenders << Offender(combo, combo->currentText(), needed, room);
}

void CheckHeader(const QTreeView* list, QStringList& offenders)
{
    const QHeaderView* header = list->header();
    // The header margin applies on both sides of each caption, hence the doubling.
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section)
    {
        const QString text = list->model()->headerData(section, Qt::Horizontal).toString();
        const int needed = header->fontMetrics().horizontalAdvance(text) + margin;
        // Hidden sections are skipped, since their text is never drawn.
        if (!header->isSectionHidden(section) && needed > header->sectionSize(section))
            offenders << Offender(list, text, needed, header->sectionSize(section));
    }
}

// Every visible label, button, combo box and list header under `root` whose text does not fit.
QStringList ClippedTexts(const QWidget* root)
{
    QStringList offenders;
    for (const QWidget* widget : root->findChildren<QWidget*>())
    {
        // Widgets on pages not shown are skipped, so each page of a stacked widget is checked only
        // while it is the current one.
        if (!widget->isVisibleTo(root))
            continue;
        // Each widget is checked by the first type it matches, with labels taken before buttons.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            CheckLabel(label, offenders);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            CheckButton(button, offenders);
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            CheckComboBox(combo, offenders);
        else if (const auto* list = qobject_cast<const QTreeView*>(widget))
            CheckHeader(list, offenders);
    }
    return offenders;
}

QString BinFolder()
{
    // An unset variable gives an empty string, and SetUp then finds no resource folder and skips
    // the test.
    return QString::fromLocal8Bit(qgetenv("VX_BIN_DIR"));
}

class LayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Layouts depend on the generated skin pictures, so without them the tests are skipped
        // rather than failed.
        if (!QFile::exists(BinFolder() + u"/sounds/res/main.bmp"))
            GTEST_SKIP() << "no generated resource folder";
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + u"/config"));
        // The previous application font is kept so TearDown can restore it for the tests that
        // follow.
        m_font = QApplication::font();
        QApplication::setFont(ProgramFont());
        GlobalVars() = TGlobalVars{};
        m_log = std::make_unique<TFormLog>();
    }

    void TearDown() override
    {
        m_form.reset();
        m_log.reset();
        QApplication::setFont(m_font);
    }

    // The edition file of a skin with every mode and format.
    std::string EditionFile(const std::string& skin)
    {
        // Each call overwrites the same file, so only the edition last written is in effect.
        const std::string file = FromQ(m_dir.path()) + "/lame.dll";
        std::ofstream out(file, std::ios::trunc);
        out << "[SYSTEM]\nName=Vantorix Video Converter\nVersion=1.0.0\nDownload=1\nSkin=" << skin
            << "\nRes=" << (skin == "0" ? "" : skin) << "\nCopyright=Vantorix Software\n";
        return file;
    }

    TFormMain& Start(const std::string& skin)
    {
        // The previous window is destroyed before the edition file it read is overwritten.
        m_form.reset();
        SetApplicationTitle("Vantorix Video Converter");
        TMainSetup setup;
        setup.EditionFile = EditionFile(skin);
        setup.ProgramFolder = IncludeBackslash(FromQ(BinFolder()));
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        m_form->show();
        // Lets the freshly shown window lay out before sizes are measured.
        QCoreApplication::processEvents();
        return *m_form;
    }

    QTemporaryDir m_dir;
    QFont m_font;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
};
} // namespace

TEST_F(LayoutTest, EveryPageOfEverySkinShowsItsTextsWhole)
{
    // Four skins, each checked on every page of the wizard.
    for (const std::string skin : {"0", "1", "2", "3"})
    {
        TFormMain& form = Start(skin);
        for (int page = 0; page < form.PageControlMain->count(); ++page)
        {
            form.PageControlMain->setCurrentIndex(page);
            QCoreApplication::processEvents();
            SCOPED_TRACE("skin " + skin + ", page " + std::to_string(page));
            // The text after << is built only when the check fails, listing every control that
            // clips.
            EXPECT_EQ(ClippedTexts(&form), QStringList{}) << FromQ(ClippedTexts(&form).join(u'\n'));
        }
    }
}

TEST_F(LayoutTest, PresetListsDropDownAsWideAsTheirLongestCaption)
{
    TFormMain& form = Start("0");
    form.PageControlMain->setCurrentWidget(form.TabSheetStep2);
    for (const TFormatInfo& format : AllFormats())
    {
        // The widest item is measured before the format is selected, with the font the popup view
        // uses.
        QComboBox* list = form.TabSheetStep2->PresetList(format.Class, format.Index);
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->view()->fontMetrics().horizontalAdvance(list->itemText(i)));
        form.TabSheetStep2->SelectCategory(format.Class);
        form.TabSheetStep2->SelectFormat(format.Class, format.Index);
        list->showPopup();
        // At least 8 pixels beyond the widest caption are required, leaving room for the item's
        // margins.
        EXPECT_GE(list->view()->viewport()->width(), widest + 8) << format.Name;
        list->hidePopup();
    }
}

TEST_F(LayoutTest, ProgressColumnsTakeEveryTextTheyShow)
{
    TFormMain& form = Start("0");
    form.PageControlMain->setCurrentWidget(form.TabSheetStep3);
    QCoreApplication::processEvents();
    QTreeWidget* list = form.TabSheetStep3->ListViewConverting;
    QTreeWidgetItem* header = list->headerItem();
    // Per file, then joined.
    for (const auto& [status, progress] : {std::pair{u"Status"_qs, u"Progress"_qs},
                                           std::pair{u"Width x Height"_qs, u"Aspect Ratio"_qs}})
    {
        header->setText(lcStatus, status);
        header->setText(lcProgress, progress);
        EXPECT_EQ(ClippedTexts(form.TabSheetStep3), QStringList{})
            << FromQ(ClippedTexts(form.TabSheetStep3).join(u'\n'));
    }
    const std::pair<int, QString> cells[] = {
        {lcDuration, u"00:00:20.040"_qs}, {lcStatus, u"Converting..."_qs}, {lcStatus, u"Stopping..."_qs},
        {lcStatus, u"1920x1080"_qs},      {lcProgress, u"100%"_qs},        {lcProgress, u"16:10"_qs}};
    for (const auto& [column, text] : cells)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + 8, list->columnWidth(column)) << FromQ(text);
    // Name, duration, status and progress side by side without scrolling.
    int shown = 0;
    // Columns lcName through lcProgress must add up to no more than the viewport, so nothing
    // scrolls.
    for (int column = lcName; column <= lcProgress; ++column)
        shown += list->columnWidth(column);
    EXPECT_LE(shown, list->viewport()->width());
}

TEST_F(LayoutTest, AboutBoxesAndFailedFilesShowTheirTextsWhole)
{
    // The About boxes are checked in the plain skin and in the compact one.
    for (const std::string skin : {"0", "3"})
    {
        SCOPED_TRACE(skin);
        SetApplicationTitle("Vantorix Video Converter");
        TFormAbout about(nullptr, EditionFile(skin));
        about.show();
        for (int page = 0; page < about.PageControl->count(); ++page)
        {
            about.PageControl->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(ClippedTexts(&about), QStringList{}) << FromQ(ClippedTexts(&about).join(u'\n'));
        }
        TFormAboutPaid paid(nullptr, EditionFile(skin));
        paid.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(ClippedTexts(&paid), QStringList{}) << FromQ(ClippedTexts(&paid).join(u'\n'));
    }

    TFormFailedAddFile failed;
    // One long row with spaces, one long row with none that can only break anywhere, and one short
    // row.
    const std::vector<std::string> rows = {
        "/home/user/Videos/A rather long folder name/holiday at the sea, second week.avi: Invalid data found "
        "when processing input",
        "/home/user/Videos/without-any-spaces-in-this-very-long-file-name-at-all-0123456789.mkv",
        "short.wav: could not find codec parameters"};
    failed.SetFailedFiles(rows);
    failed.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ClippedTexts(&failed), QStringList{}) << FromQ(ClippedTexts(&failed).join(u'\n'));
    QTreeWidget* list = failed.ListViewFiles;
    // The first column less 8 pixels is the width the text wraps within.
    const int width = list->header()->sectionSize(0) - 8;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
    {
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        // The 10000 pixel height leaves the bounding box free to grow as tall as the wrapped text
        // needs.
        const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, width, 10000),
                                                              Qt::TextWrapAnywhere, ToQ(rows[row]));
        EXPECT_LE(cell.right(), list->viewport()->width()) << row;
        // A row shorter than its wrapped text would hide lines.
        EXPECT_GE(cell.height(), needed.height()) << row;
    }
}

TEST_F(LayoutTest, CompactSkinSideBarTextStaysOffTheArtwork)
{
    TFormMain& form = Start("3");
    const QImage logo = form.ImageLeftLogo->pixmap().toImage();
    ASSERT_FALSE(logo.isNull());
    // The version label and the link to more tools both lie over the logo picture.
    for (const QLabel* label : {form.LabelVersion, static_cast<QLabel*>(form.LabelMoreTools)})
    {
        SCOPED_TRACE(FromQ(label->text()));
        // Where the text lies over the picture, the picture holds the card's plain gradient only:
        // along each row the colour stays within a few steps.
        const QRect text = QRect(label->pos(), label->sizeHint()).translated(-form.ImageLeftLogo->pos()) & logo.rect();
        for (int y = text.top(); y <= text.bottom(); ++y)
        {
            const QColor first = logo.pixelColor(text.left(), y);
            for (int x = text.left(); x <= text.right(); ++x)
            {
                const QColor pixel = logo.pixelColor(x, y);
                // The summed difference of the three channels may be at most 24, for example 8
                // steps in each channel.
                ASSERT_LE(std::abs(pixel.red() - first.red()) + std::abs(pixel.green() - first.green()) +
                              std::abs(pixel.blue() - first.blue()),
                          24)
                    << "artwork at " << x << "," << y;
            }
        }
        // Clear of the bottom row of buttons too.
        EXPECT_FALSE(label->geometry().intersects(form.ButtonHelp->geometry()));
    }
}

TEST_F(LayoutTest, LogWindowOpensAtAUsableSize)
{
    // A freshly built log window must open at least 640 by 400 pixels.
    TFormLog log;
    EXPECT_GE(log.width(), 640);
    EXPECT_GE(log.height(), 400);
}
