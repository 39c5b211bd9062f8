// The download mode's link page driven through its real widgets (offscreen): pasting from the
// clipboard with its notices, the link test, Remove and Empty, double-click, the quality group
// and the ordering dialog; and the page inside the main window.

#include "DialogAnswerer.h"
#include "Log.h"
#include "Main.h"
#include "PageLinks.h"
#include "Settings.h"
#include "UrlCatcher.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "YouTubeHQ.h"
#include "globals.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Notice texts, and the quality summaries the label shows for the default and the best-available
// orders.
const QString NotALink = QStringLiteral("This is not a YouTube video link.");
const QString AlreadyListed = QStringLiteral("This video is already in the download list.");
const QString DefaultOrderSummary =
    QStringLiteral("Prefer: [HQ18] > [HQ35] > [HQ22] > [HQ6] > [HQ13] > [HQ17] > [HQ34] > [HQ37]");
const QStringList DefaultOrderTags = {u"[HQ18]"_qs, u"[HQ35]"_qs, u"[HQ22]"_qs, u"[HQ6]"_qs,
                                      u"[HQ13]"_qs, u"[HQ17]"_qs, u"[HQ34]"_qs, u"[HQ37]"_qs};
const QString BestOrderSummary =
    QStringLiteral("Prefer: [HQ37] > [HQ22] > [HQ35] > [HQ18] > [HQ6] > [HQ34] > [HQ13] > [HQ17]");

QStringList Rows(const QListWidget& list)
{
    QStringList rows;
    for (int row = 0; row < list.count(); ++row)
        rows << list.item(row)->text();
    return rows;
}

// Column 0 of each row, which holds the [HQ…] tag.
QStringList Tags(const QTreeWidget& list)
{
    QStringList tags;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        tags << list.topLevelItem(row)->text(0);
    return tags;
}

// Answers the message boxes in turn with the given buttons and records them.
class TAnswers : public TDialogAnswerer
{
public:
    // Each message box gets the next queued button, and Cancel once the queue is empty. The base
    // is built before m_buttons, so buttons.size() is read before the list is moved. The lambda
    // reads m_buttons only when a dialog appears.
    explicit TAnswers(QList<QMessageBox::StandardButton> buttons)
        : TDialogAnswerer(
              [this](QDialog* dialog) {
                  ClickButton(dialog, m_buttons.isEmpty() ? QMessageBox::Cancel : m_buttons.takeFirst());
              },
              static_cast<int>(buttons.size()))
        , m_buttons(std::move(buttons))
    {
    }

private:
    QList<QMessageBox::StandardButton> m_buttons;
};

class LinkPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fresh globals with first-run defaults, so each test starts with the default quality
        // order and the quality box checked.
        GlobalVars() = TGlobalVars{};
        SetFirstRunDefaults(GlobalVars());
        SetApplicationTitle("Link Page Test");
        m_host = std::make_unique<QWidget>();
        m_host->setGeometry(100, 80, 760, 550);
        m_page = new TPageLinks(m_host.get());
        m_page->setGeometry(203, 74, 525, 425); // the page area of skin 0
        // EnterPage fills the quality label from the globals.
        m_page->EnterPage();
    }

    void TearDown() override
    {
        // Deleting the host also deletes the page, its child; the clipboard is cleared so the next
        // test starts without text.
        m_host.reset();
        QGuiApplication::clipboard()->clear();
    }

    TLinkList& List() { return *m_page->ListViewInputURL; }

    // Pastes `text` answering the notices in turn; returns what they showed.
    QStringList Paste(const QString& text, QList<QMessageBox::StandardButton> answers = {})
    {
        QGuiApplication::clipboard()->setText(text);
        // With false the page treats the clipboard as holding text and enables Paste. The
        // clipboard test shows that true disables it.
        m_page->ActionListURLUpdate(false);
        // Created before the click so it is active while the modal notices are open. Every notice
        // is checked for the application title, the Information icon and OK and Cancel buttons.
        TAnswers answerer(answers);
        m_page->ButtonURLPaste->click();
        QStringList notices;
        for (const TDialogAnswerer::TSeen& seen : answerer.Seen())
        {
            EXPECT_EQ(seen.Title, QStringLiteral("Link Page Test"));
            EXPECT_EQ(seen.Icon, QMessageBox::Information);
            EXPECT_EQ(seen.Buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
            notices << seen.Text;
        }
        return notices;
    }

    void Select(int row) { List().setCurrentRow(row); }

    // Opens Config..., lets `answer` work the dialog; returns its outer position and inner size.
    QRect Configure(const std::function<void(TFormYouTubeHQ&)>& answer)
    {
        // Records the dialog's outer top-left and inner size. The cast assumes the opened dialog
        // is the quality order dialog.
        QRect shown;
        TDialogAnswerer answerer([&](QDialog* dialog) {
            shown = QRect(dialog->frameGeometry().topLeft(), dialog->size());
            answer(*static_cast<TFormYouTubeHQ*>(dialog));
        });
        m_page->ButtonYouTubeQualityConfig->click();
        // Exactly one dialog must have opened.
        EXPECT_EQ(answerer.Answered(), 1);
        return shown;
    }

    std::unique_ptr<QWidget> m_host;
    TPageLinks* m_page = nullptr;
};

// Worked case: "a\nfoo\nb" with OK lists a and b after one notice for foo. With Cancel the paste
// stops after a. An upper-case copy is not a duplicate, CR LF splits like LF, and a line break
// inside quotes keeps one row.
TEST_F(LinkPageTest, PasteSplitsAsksAndStopsOnCancel)
{
    const QString a = QStringLiteral("http://www.youtube.com/watch?v=aaa");
    const QString b = QStringLiteral("https://www.youtube.com/watch?v=bbb");
    const struct
    {
        const char* Name;
        QStringList Listed; // rows before the paste
        QString Text;
        QList<QMessageBox::StandardButton> Answers;
        QStringList Rows;
        QStringList Notices;
    } cases[] = {
        {"not a link, OK", {}, a + u"\nfoo\n" + b, {QMessageBox::Ok}, {a, b}, {u"foo\n\n" + NotALink}},
        {"not a link, Cancel", {}, a + u"\nfoo\n" + b, {QMessageBox::Cancel}, {a}, {u"foo\n\n" + NotALink}},
        {"listed with other case", {a}, a.toUpper(), {}, {a, a.toUpper()}, {}},
        {"listed, Cancel", {a}, a + u"\r\n" + b, {QMessageBox::Cancel}, {a}, {a + u"\n\n" + AlreadyListed}},
        {"trailing line break", {}, a + u"\r\n", {}, {a}, {}},
        {"quoted line break", {}, u"\"" + a + u"\n&t=1\"", {}, {u"\"" + a + u"\n&t=1\""}, {}},
    };
    for (const auto& c : cases)
    {
        List().clear();
        List().addItems(c.Listed);
        EXPECT_EQ(Paste(c.Text, c.Answers), c.Notices) << c.Name;
        EXPECT_EQ(Rows(List()), c.Rows) << c.Name;
    }
}

TEST_F(LinkPageTest, LinkTestFollowsTheServiceHost)
{
    const struct
    {
        const char* Host;
        const char* Link;
        bool Accepted;
    } cases[] = {
        {"www.youtube.com", "http://www.youtube.com/watch?v=abc", true},
        {"www.youtube.com", "https://m.youtube.com/watch?v=abc", true},
        {"www.youtube.com", "https://music.youtube.com/watch?v=abc", true},
        {"www.youtube.com", "https://youtu.be/abc", true},
        {"www.youtube.com", "https://www.youtube.com/shorts/abc", true},
        {"www.youtube.com", "HTTPS://WWW.YOUTUBE.COM/watch?v=abc", true},
        {"www.youtube.com", "www.youtube.com/watch?v=abc", false},
        {"www.youtube.com", "https://vimeo.com/123", false},
        {"www.youtube.com", "http://127.0.0.1:8080/watch?v=abc", false},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/watch?v=abc", true},
        {"127.0.0.1:8080", "http://www.youtube.com/watch?v=abc", false},
    };
    for (const auto& c : cases)
    {
        List().clear();
        GlobalVars().VideoServiceHost = c.Host;
        const QStringList notices = Paste(QString::fromUtf8(c.Link), {QMessageBox::Ok});
        EXPECT_EQ(List().count(), c.Accepted ? 1 : 0) << c.Host << " " << c.Link;
        EXPECT_EQ(notices.size(), c.Accepted ? 0 : 1) << c.Host << " " << c.Link;
    }
}

TEST_F(LinkPageTest, ClipboardWithoutTextDisablesPasteAndAddsNothing)
{
    // An image-only clipboard: Paste and its menu entry must be disabled, and running the paste
    // action directly must still add nothing.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    m_page->ActionListURLUpdate(true);
    EXPECT_FALSE(m_page->ButtonURLPaste->isEnabled());
    EXPECT_FALSE(List().MenuPaste->isEnabled());
    List().ActionURLPasteExecute();
    EXPECT_EQ(List().count(), 0);

    m_page->ActionListURLUpdate(false);
    EXPECT_TRUE(m_page->ButtonURLPaste->isEnabled());
    EXPECT_TRUE(List().MenuPaste->isEnabled());
}

TEST_F(LinkPageTest, ContextMenuPastesWithCtrlVAndRemoves)
{
    EXPECT_EQ(List().PopupMenuListViewURL->actions(), (QList<QAction*>{List().MenuPaste, List().MenuDelete}));
    EXPECT_EQ(List().MenuPaste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    QGuiApplication::clipboard()->setText(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    m_page->ActionListURLUpdate(false);
    // The key press reaches the list's Ctrl+V shortcut only once the window is active and the list
    // has focus.
    m_host->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(List().count(), 1);

    Select(0);
    List().MenuDelete->trigger();
    EXPECT_EQ(List().count(), 0);
}

// Removing row 1 of a–d leaves a, c, d with row 1 current. Removing the last row (2) makes the new
// last row (1) current and selected. Empty clears the list, and removing the only row disables
// both buttons.
TEST_F(LinkPageTest, RemoveSelectsTheRowThatTookItsPlace)
{
    List().addItems({u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs});
    EXPECT_FALSE(m_page->ButtonURLRemove->isEnabled());
    Select(1);
    ASSERT_TRUE(m_page->ButtonURLRemove->isEnabled());
    m_page->ButtonURLRemove->click();
    EXPECT_EQ(Rows(List()), (QStringList{u"a"_qs, u"c"_qs, u"d"_qs}));
    EXPECT_EQ(List().currentRow(), 1);

    Select(2);
    m_page->ButtonURLRemove->click();
    EXPECT_EQ(Rows(List()), (QStringList{u"a"_qs, u"c"_qs}));
    EXPECT_EQ(List().currentRow(), 1);
    EXPECT_TRUE(List().currentItem()->isSelected());

    m_page->ButtonURLEmpty->click();
    EXPECT_EQ(List().count(), 0);
    List().addItem(u"only"_qs);
    Select(0);
    m_page->ButtonURLRemove->click();
    EXPECT_EQ(List().count(), 0);
    EXPECT_FALSE(m_page->ButtonURLRemove->isEnabled());
    EXPECT_FALSE(m_page->ButtonURLEmpty->isEnabled());
}

TEST_F(LinkPageTest, DoubleClickOpensTheFocusedLink)
{
    // TUrlCatcher records the links opened instead of opening them.
    TUrlCatcher catcher;
    List().addItems({u"http://www.youtube.com/watch?v=a"_qs, u"http://www.youtube.com/watch?v=b"_qs});
    m_host->show();
    Select(1);
    List().clearSelection(); // the row keeps the focus but is not selected
    // A double-click on the blank area below the rows opens nothing, even though row 1 has the
    // focus.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, QPoint(5, List().viewport()->height() - 3));
    EXPECT_TRUE(catcher.Opened.isEmpty());
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(1)).center());
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl(QStringLiteral("http://www.youtube.com/watch?v=b"))});
}

TEST_F(LinkPageTest, QualityBoxSwitchesSummaryAndConfig)
{
    EXPECT_TRUE(m_page->CheckBoxYouTubeQuality->isChecked());
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(), DefaultOrderSummary);
    // Unchecking shows the default-quality text and disables Config without touching the global
    // yet.
    m_page->CheckBoxYouTubeQuality->click();
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(),
              QStringLiteral("[Default Quality - HQ5 - (FLV, 400 x 240, Mono 44KHz MP3)]"));
    EXPECT_FALSE(m_page->ButtonYouTubeQualityConfig->isEnabled());
    EXPECT_TRUE(GlobalVars().PreferYouTubeQuality); // taken from the box only on Download
}

TEST_F(LinkPageTest, ConfigDialogShowsTheOrderCentredOverTheWindow)
{
    const QRect shown = Configure([](TFormYouTubeHQ& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Prefer YouTube high quality"));
        EXPECT_EQ(Tags(*dialog.ListViewYouTubeHQ),
                  DefaultOrderTags);
        const QTreeWidgetItem* first = dialog.ListViewYouTubeHQ->topLevelItem(0);
        EXPECT_EQ(QStringList({first->text(1), first->text(2), first->text(3)}),
                  (QStringList{u"MP4(H.264)"_qs, u"640 x 360"_qs, u"Stereo 44KHz AAC"_qs}));
        EXPECT_EQ(dialog.ListViewYouTubeHQ->verticalScrollBar()->maximum(), 0); // all eight rows in sight
        dialog.ButtonCancel->click();
    });
    // Centred over the 760x550 host at (100, 80): x = 100 + 147 = 247 and y = 80 + 176 = 256.
    EXPECT_EQ(shown.size(), QSize(466, 198));
    EXPECT_EQ(shown.topLeft(), QPoint(100 + (760 - 466) / 2, 80 + (550 - 198) / 2));
}

// Up with no selection, Up on the first row and Down on the last change nothing. Then [HQ18] moves
// down twice to row 2, and [HQ37] moves up past [HQ34] and stays current and selected. OK stores
// that order and the label shows it.
TEST_F(LinkPageTest, MovingRowsAndOkStoresTheShownOrder)
{
    Configure([](TFormYouTubeHQ& dialog) {
        QTreeWidget& list = *dialog.ListViewYouTubeHQ;
        dialog.ButtonUp->click(); // no row selected
        list.setCurrentItem(list.topLevelItem(0));
        dialog.ButtonUp->click();
        list.setCurrentItem(list.topLevelItem(7));
        dialog.ButtonDown->click();
        EXPECT_EQ(Tags(list),
                  DefaultOrderTags);
        list.setCurrentItem(list.topLevelItem(0));
        dialog.ButtonDown->click();
        dialog.ButtonDown->click();
        list.setCurrentItem(list.topLevelItem(7));
        dialog.ButtonUp->click();
        EXPECT_EQ(list.currentItem()->text(0), QStringLiteral("[HQ37]"));
        EXPECT_TRUE(list.currentItem()->isSelected());
        dialog.ButtonOK->click();
    });
    EXPECT_EQ(GlobalVars().PreferYouTube, (TQualityOrder{2, 3, 1, 0, 4, 5, 7, 6}));
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(),
              QStringLiteral("Prefer: [HQ35] > [HQ22] > [HQ18] > [HQ6] > [HQ13] > [HQ17] > [HQ37] > [HQ34]"));
}

TEST_F(LinkPageTest, BestAvailableThenOkShowsTheNewOrder)
{
    Configure([](TFormYouTubeHQ& dialog) {
        dialog.ButtonBestAvailable->click();
        EXPECT_EQ(Tags(*dialog.ListViewYouTubeHQ).first(), QStringLiteral("[HQ37]"));
        dialog.ButtonOK->click();
    });
    EXPECT_EQ(GlobalVars().PreferYouTube, BestAvailableQualityOrder);
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(), BestOrderSummary);
}

// Cancel still leaves the best order in the globals. The label keeps the old summary until
// EnterPage reads the globals again; Default followed by Cancel likewise stores the default order.
TEST_F(LinkPageTest, BestAvailableThenCancelKeepsTheOrderButNotTheLabel)
{
    Configure([](TFormYouTubeHQ& dialog) {
        dialog.ButtonBestAvailable->click();
        dialog.ButtonCancel->click();
    });
    EXPECT_EQ(GlobalVars().PreferYouTube, BestAvailableQualityOrder);
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(), DefaultOrderSummary);
    m_page->EnterPage();
    EXPECT_EQ(m_page->LabelYouTubeQuality->text(), BestOrderSummary);

    Configure([](TFormYouTubeHQ& dialog) {
        dialog.ButtonDefault->click();
        dialog.ButtonCancel->click();
    });
    EXPECT_EQ(GlobalVars().PreferYouTube, DefaultQualityOrder);
}

// Each button and label must lie inside the page and be at least its natural size. A wrapping
// label must be at least the height it needs at its given width.
TEST_F(LinkPageTest, NothingIsCutAtThePageSize)
{
    m_page->ListViewInputURL->addItem(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    m_host->show();
    const QRect page = m_page->rect();
    for (QWidget* control : m_page->findChildren<QWidget*>())
    {
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLabel*>(control))
            continue;
        const std::string text = FromQ(control->property("text").toString());
        const std::string name = std::string(control->metaObject()->className()) + " " + text;
        const QRect area(control->mapTo(m_page, QPoint(0, 0)), control->size());
        EXPECT_TRUE(page.contains(area)) << name;
        // A wrapping label needs its height at the width it got; anything else its natural size.
        const QSize wanted = control->hasHeightForWidth() ? QSize(0, control->heightForWidth(area.width()))
                                                          : control->sizeHint();
        EXPECT_GE(area.width(), wanted.width()) << name;
        EXPECT_GE(area.height(), wanted.height()) << name;
    }
}

// The page inside the real main window: entering it from the mode page on a first run and with a
// hand-edited settings file, and the Paste state from the window's clipboard watch.
class LinkPageInWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/";
        // Points the settings folder into the temporary folder, so the window's settings are read
        // and written there only.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_root + "config"));
        GlobalVars() = TGlobalVars{};
        SetApplicationTitle("Link Window Test");
        m_log = std::make_unique<TFormLog>();
    }

    void TearDown() override
    {
        m_form.reset();
        m_log.reset();
        QGuiApplication::clipboard()->clear();
    }

    // Uses the same folder rule as the window to find where its settings file is read, then writes
    // a [System] section with the given lines.
    void WriteSettings(const std::string& lines)
    {
        TGlobalVars probe;
        FixSettingsFolder(probe, "Link Window Test");
        QDir().mkpath(ToQ(probe.SettingsFolder));
        std::ofstream(probe.SettingsFolder + SettingsFileName) << "[System]\n" << lines;
    }

    TPageLinks& EnterLinkPage()
    {
        // The edition file the window is started with; ActionNext then moves from the mode page to
        // the link page.
        const std::string editionFile = m_root + "lame.dll";
        std::ofstream(editionFile) << "[SYSTEM]\nName=Link Window Test\nVersion=1.0\nDownload=1\nSkin=0\n";
        TMainSetup setup;
        setup.EditionFile = editionFile;
        setup.ProgramFolder = m_root;
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        m_form->ActionNext->trigger();
        EXPECT_EQ(m_form->CurrentPage(), TFormMain::tsStep5);
        return *m_form->TabSheetStep5;
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
};

TEST_F(LinkPageInWindowTest, FirstRunShowsTheDefaultOrderAndPasteFollowsTheClipboard)
{
    // Text is on the clipboard before the window exists, so Paste is enabled on entry.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://www.youtube.com/watch?v=abc"));
    TPageLinks& page = EnterLinkPage();
    EXPECT_TRUE(page.CheckBoxYouTubeQuality->isChecked());
    EXPECT_TRUE(page.ButtonYouTubeQualityConfig->isEnabled());
    EXPECT_EQ(page.LabelYouTubeQuality->text(), DefaultOrderSummary);
    EXPECT_TRUE(page.ButtonURLPaste->isEnabled());

    QGuiApplication::clipboard()->clear();
    // The window's clipboard watch notices the change asynchronously; QTRY_VERIFY polls until it
    // does. ActionListUpdate then disables Paste.
    QTRY_VERIFY(m_form->ClipboardHasNoText());
    m_form->ActionListUpdate();
    EXPECT_FALSE(page.ButtonURLPaste->isEnabled());
}

TEST_F(LinkPageInWindowTest, HandEditedOrderOutsideTheTableLoadsAsTheDefault)
{
    // The file stores order entries with values 7 and 9, and the page still shows the default
    // summary for it.
    WriteSettings("PreferYouTubeQuality=1\nPreferYouTube1=7\nPreferYouTube2=9\n");
    EXPECT_EQ(EnterLinkPage().LabelYouTubeQuality->text(), DefaultOrderSummary);
}
} // namespace
