// Both About boxes and the help commands, on the real dialogs.
#include "About.h"
#include "AboutPaid.h"
#include "DialogAnswerer.h"
#include "Editions.h"
#include "HelpCommands.h"
#include "HelpLinkFuncs.h"
#include "UrlCatcher.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// First table row with the wanted wording that has a home page (or, for minimal chrome, none).
std::string EditionName(bool plainToolsWording, bool minimalChrome = false)
{
    // Rows are scanned in table order, and FindEdition(name) == &row keeps a row only when its
    // name looks up to that very row, so a later row that repeats an earlier name is never chosen.
    for (const TEditionRow& row : EditionTable) {
        const std::string name = row.Name;
        if (row.PlainToolsWording == plainToolsWording && row.MinimalChrome == minimalChrome
            && FindEdition(name) == &row)
            return name;
    }
    // No matching row gives an empty name; tests that need an edition of that kind assert on this
    // before using it.
    return {};
}

// Each call rewrites the same file, named lame.dll, in the given folder, and returns its path for
// the box constructor; an empty path comes back if the file cannot be opened.
std::string WriteEditionFile(const QTemporaryDir& dir, const QByteArray& skin)
{
    const QString path = dir.filePath(QStringLiteral("lame.dll"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[SYSTEM]\r\nName=Ignored\r\nVersion=3.1\r\nRes=\r\nSkin=" + skin
               + "\r\nCopyright=Example Works\r\n");
    return FromQ(path);
}

// Builds the address the same way the box does, so it compares equal with what TUrlCatcher
// records.
QUrl Url(TLinkKind kind, const std::string& edition)
{
    return QUrl(ToQ(LinkAddress(kind, edition)));
}

} // namespace

TEST(AboutBox, ShowsTheEditionAndOpensItsAddresses)
{
    const std::string edition = EditionName(false);
    // The click checks below mean something only if this edition has a home-page address at all.
    ASSERT_FALSE(LinkAddress(TLinkKind::HomePage, edition).empty());
    SetApplicationTitle(edition);
    QTemporaryDir temp;
    TFormAbout box(nullptr, WriteEditionFile(temp, "0"));

    EXPECT_EQ(box.LabelVersion->text(), QStringLiteral("3.1"));
    EXPECT_EQ(box.LabalTitle->text(), ToQ(edition) + QStringLiteral(" 3.1"));
    EXPECT_TRUE(box.LabelCopyright->text().contains(QStringLiteral("Example Works")));
    EXPECT_FALSE(box.ImageLeft->isHidden());

    // Only addresses opened while the catcher lives are recorded, so it is made after the box is
    // built.
    TUrlCatcher catcher;
    QTest::mouseClick(box.LabelWeb, Qt::LeftButton);
    QTest::mouseClick(box.LabelSupportEmail, Qt::LeftButton);
    box.ButtonUpdates->click();
    // The left picture opens the updates address, the same as the button, which is why Updates
    // appears twice in the expected list.
    QTest::mouseClick(box.ImageLeft, Qt::LeftButton);
    const QList<QUrl> expected{Url(TLinkKind::HomePage, edition), Url(TLinkKind::Support, edition),
                               Url(TLinkKind::Updates, edition), Url(TLinkKind::Updates, edition)};
    EXPECT_EQ(catcher.Opened, expected);
}

TEST(AboutBox, SkinThreeIsNarrowerWithoutTheLeftPicture)
{
    SetApplicationTitle(EditionName(false));
    QTemporaryDir temp;
    // The normal box must be built before the second call rewrites the same file with skin 3,
    // since each form reads the file when it is built.
    TFormAbout normal(nullptr, WriteEditionFile(temp, "2"));
    TFormAbout skin3(nullptr, WriteEditionFile(temp, "3"));

    EXPECT_TRUE(skin3.ImageLeft->isHidden());
    EXPECT_LT(skin3.width(), normal.width());
    EXPECT_EQ(skin3.PageControl->x(), 10);
    // The skin 3 width is the page control's right edge plus one, plus a 15-pixel margin; a right
    // edge of 499 gives a width of 515.
    EXPECT_EQ(skin3.width(), skin3.PageControl->geometry().right() + 1 + 15);
    EXPECT_EQ(skin3.ButtonOK->geometry().right(), skin3.PageControl->geometry().right());
}

TEST(AboutBox, EditionWithoutAddressesOpensNothing)
{
    // The minimal-chrome row with the full-box wording; the asserts below expect it to have no
    // addresses.
    const std::string edition = EditionName(false, true);
    ASSERT_FALSE(edition.empty());
    SetApplicationTitle(edition);
    QTemporaryDir temp;
    TFormAbout box(nullptr, WriteEditionFile(temp, "0"));
    EXPECT_TRUE(box.LabelWeb->text().isEmpty());

    TUrlCatcher catcher;
    QTest::mouseClick(box.LabelWeb, Qt::LeftButton);
    QTest::mouseClick(box.LabelSupportEmail, Qt::LeftButton);
    box.ButtonUpdates->click();
    // Opening a link directly, not through the box, is also expected to open nothing for this
    // edition.
    OpenEditionLink(TLinkKind::HelpContent);
    EXPECT_TRUE(catcher.Opened.isEmpty());
}

TEST(AboutPaidBox, CaptionNamesTheEdition)
{
    const std::string edition = EditionName(true);
    ASSERT_FALSE(edition.empty());
    SetApplicationTitle(edition);
    QTemporaryDir temp;
    TFormAboutPaid box(nullptr, WriteEditionFile(temp, "0"));

    EXPECT_EQ(box.windowTitle(), QStringLiteral("About ") + ToQ(edition));
    EXPECT_EQ(box.LabelVersion->text(), QStringLiteral("Version 3.1"));
    EXPECT_GE(box.height(), box.sizeHint().height()); // the word-wrapped notice is not cut off

    TUrlCatcher catcher;
    QTest::mouseClick(box.LabelWeb, Qt::LeftButton);
    EXPECT_EQ(catcher.Opened, QList<QUrl>{Url(TLinkKind::HomePage, edition)});
}

TEST(HelpCommands, AboutPicksTheBoxByEditionAndCentresIt)
{
    QWidget mainWindow;
    // The main window is shown at a known size so the centring check below has a fixed frame to
    // measure against.
    mainWindow.setGeometry(100, 80, 760, 550);
    mainWindow.show();

    struct TCase
    {
        std::string Edition;
        bool ShortBox;
    };
    // Plain-tools wording is expected to bring up the short paid box, and the other wording the
    // full box.
    for (const TCase& test : {TCase{EditionName(true), true}, TCase{EditionName(false), false}}) {
        SCOPED_TRACE(test.Edition);
        SetApplicationTitle(test.Edition);
        bool shortBox = false;
        QRect frame;
        QString caption;
        // The answerer runs on the dialog ShowAboutBox opens, records what it saw, and accepts it
        // so that the call returns.
        TDialogAnswerer answerer([&](QDialog* dialog) {
            shortBox = qobject_cast<TFormAboutPaid*>(dialog) != nullptr;
            frame = dialog->frameGeometry();
            caption = dialog->windowTitle();
            dialog->accept();
        });
        ShowAboutBox(&mainWindow);
        ASSERT_EQ(answerer.Answered(), 1);
        EXPECT_EQ(shortBox, test.ShortBox);
        // The full box is expected to keep a bare "About " caption, while the short box names the
        // edition.
        EXPECT_EQ(caption, test.ShortBox ? QStringLiteral("About ") + ToQ(test.Edition) : QStringLiteral("About "));
        const QRect main = mainWindow.frameGeometry();
        // Centring uses integer division: a 400-wide frame in a 760-wide main frame starts 180
        // pixels in, and a 401-wide frame starts 179 pixels in.
        EXPECT_EQ(frame.left(), main.left() + (main.width() - frame.width()) / 2);
        EXPECT_EQ(frame.top(), main.top() + (main.height() - frame.height()) / 2);
    }
}
