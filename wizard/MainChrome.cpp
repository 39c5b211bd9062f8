// The main window's chrome: the edition's layout and pictures, the skin, the clipboard watch and
// the window events (painting, dragging, drops). The wizard's navigation lives in Main.cpp.
#include "Main.h"

#include "Editions.h"
#include "InputFileList.h"
#include "Log.h"
#include "PageMode.h"
#include "PageWidgets.h"
#include "ScreenPictures.h"
#include "PagesConvert.h"
#include "PageLinks.h"
#include "PagesDownload.h"
#include "Settings.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>

namespace
{
// Fallback size for a button whose picture gives no usable size hint.
const QSize PlainButtonSize(88, 26);
constexpr int InfoLabelLeft = 24;
constexpr int InfoLabelGap = 4; // between the tools link and the bottom row

// The pattern with the application title in place of "%s".
QString WithTitle(const QString& pattern)
{
    QString text = pattern;
    return text.replace(QStringLiteral("%s"), ToQ(ApplicationTitle()));
}

// A hint of at least 16×12 is taken as the picture's size; anything smaller (for example 0×0 when
// no picture loaded) falls back to 88×26.
void SizeToPicture(TImageButton* button)
{
    const QSize hint = button->sizeHint();
    button->resize(hint.width() >= 16 && hint.height() >= 12 ? hint : PlainButtonSize);
}
} // namespace

// ---------------------------------------------------------------------------- edition layout

void TFormMain::ShowEditionLayout()
{
    TGlobalVars& vars = GlobalVars();
    setWindowTitle(ToQ(ApplicationTitle()));
    const QString finishLine =
        WithTitle(QStringLiteral("To convert other files, click \"Finish\". Click \"Exit\" to quit %s."));
    TabSheetStep4->LabelFinishTitle1->setText(WithTitle(QStringLiteral("%s has finished the conversion.")));
    TabSheetStep4->LabelFinishTitle2->setText(finishLine);
    TabSheetStep7->LabelFinishedDownloading1->setText(WithTitle(QStringLiteral("%s has finished the downloading.")));
    TabSheetStep7->LabelFinishedDownloading2->setText(finishLine);

    // The edition file decides the version text, the download and join modes, the resource
    // subfolder, the skin and the output format switches.
    const TEditionLayout layout = ReadEditionLayout(m_setup.EditionFile);
    LabelVersion->setText(QStringLiteral("Version: ") + ToQ(layout.Version));
    vars.DownloadMode = layout.Download;
    vars.JoinMode = layout.Merge;

    // With '/' as PathDelim, a ProgramFolder of "/app/" and a Res of "2" give "/app/sounds/res2/".
    // The trailing separator lets the picture loaders append bare file names.
    m_resourceFolder = ToQ(m_setup.ProgramFolder + "sounds" + PathDelim + "res" + layout.Res + PathDelim);
    // The pictures must load before the skin is applied. ApplySkinLayout sizes the window from
    // m_background and each button from its picture hint.
    LoadPictures();
    ApplySkinLayout(layout.Skin);
    TabSheetStep2->SetFormatSwitches(layout.Formats);
    ApplyEditionDefaults(vars, layout);
}

void TFormMain::LoadPictures()
{
    // A null background means there is no skin frame. The window size, the chrome buttons, the
    // title and info colours and paintEvent all branch on that.
    m_background = ApplyWindowShape(this, m_resourceFolder + u"main.bmp");
    const QPixmap topLogo = LoadScreenPicture(m_resourceFolder + u"toplogo.png", devicePixelRatioF());
    const QPixmap leftLogo = LoadScreenPicture(m_resourceFolder + u"leftlogo.png", devicePixelRatioF());
    ImageTopLogo->setPixmap(topLogo);
    // A missing logo is hidden rather than left empty; PlaceInfoLabels reads the left logo's
    // visibility to place the version line.
    ImageTopLogo->setVisible(!topLogo.isNull());
    ImageTopLogo->adjustSize();
    ImageLeftLogo->setPixmap(leftLogo);
    ImageLeftLogo->setVisible(!leftLogo.isNull());
    ImageLeftLogo->adjustSize();
    TabSheetMode->LoadPictures(m_resourceFolder);

    ButtonMin->LoadPictures(m_resourceFolder, QStringLiteral("min"), 3);
    ButtonClose->LoadPictures(m_resourceFolder, QStringLiteral("close"), 3);
    // The five bottom-row buttons share one picture set named "bottom".
    for (TImageButton* button : {ButtonHelp, ButtonLog, ButtonBack, ButtonNext, ButtonExit})
        button->LoadPictures(m_resourceFolder, QStringLiteral("bottom"), 4);
}

void TFormMain::ApplySkinLayout(int skin)
{
    m_skin = SkinLayoutFor(skin);
    // The background's device-independent size is used, so a 1600×1200 picture with a pixel ratio
    // of 2 gives an 800×600 window. With no background, the skin's own window size applies.
    setFixedSize(m_background.isNull() ? m_skin.WindowSize : m_background.deviceIndependentSize().toSize());

    // The buttons are sized before they are moved, so their positions keep the picture size.
    for (TImageButton* button : {ButtonMin, ButtonClose, ButtonHelp, ButtonLog, ButtonBack, ButtonNext, ButtonExit})
        SizeToPicture(button);
    ButtonMin->move(m_skin.ButtonMin);
    ButtonClose->move(m_skin.ButtonClose);
    // Without the skin's frame there is nothing to draw them on: the window manager's frame has both.
    const bool chrome = m_skin.ChromeButtons && !m_background.isNull();
    ButtonMin->setVisible(chrome);
    ButtonClose->setVisible(chrome);

    ButtonHelp->move(m_skin.ButtonHelp);
    ButtonLog->move(m_skin.ButtonLogLeft, m_skin.BottomRowTop);
    ButtonBack->move(m_skin.ButtonBackLeft, m_skin.BottomRowTop);
    ButtonNext->move(m_skin.ButtonNextLeft, m_skin.BottomRowTop);
    ButtonExit->move(m_skin.ButtonExitLeft, m_skin.BottomRowTop);
    if (m_skin.TransparentBottomRow)
    {
        for (TImageButton* button : {ButtonHelp, ButtonLog, ButtonBack, ButtonNext, ButtonExit})
        {
            button->SetTransparent(true);
            button->SetCaptionColor(Qt::white);
        }
    }

    PageControlMain->setGeometry(QRect(m_skin.PageArea, m_skin.PageAreaSize));
    ImageTopLogo->move(0, 0);
    ImageLeftLogo->move(m_skin.LeftLogo);

    QFont titleFont = font();
    titleFont.setPointSizeF(TitlePointSize);
    titleFont.setBold(m_skin.TitleBold);
    LabelTitle->setFont(titleFont);
    QPalette titlePalette = LabelTitle->palette();
    // Without a background the title keeps the palette's default text colour, since the skin
    // colour is chosen for the skin's frame.
    if (!m_background.isNull())
        titlePalette.setColor(QPalette::WindowText, m_skin.TitleColor);
    LabelTitle->setPalette(titlePalette);
    LabelTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The title runs from its skin position to 12 px short of the right edge and is one font line
    // plus 2 px tall. For example, a window 600 wide with x = 150 gives a width of 438.
    LabelTitle->setGeometry(m_skin.LabelTitle.x(), m_skin.LabelTitle.y(), width() - m_skin.LabelTitle.x() - 12,
                            QFontMetrics(titleFont).height() + 2);
    // raise() puts the title above its siblings, so a logo placed over the same area does not hide
    // it.
    LabelTitle->raise();

    // The cast gives the initializer list one element type; TLinkLabel is a QLabel through
    // TClickLabel.
    for (QLabel* label : {LabelVersion, static_cast<QLabel*>(LabelMoreTools)})
    {
        QPalette infoPalette = label->palette();
        // White needs the skin's dark background behind it.
        infoPalette.setColor(QPalette::WindowText,
                             m_background.isNull() ? QColor(128, 128, 128) : m_skin.InfoLabelColor);
        label->setPalette(infoPalette);
    }
    PlaceInfoLabels();
}

void TFormMain::PlaceInfoLabels()
{
    // Both labels are fitted to their text first, because their heights feed the placement below.
    LabelVersion->adjustSize();
    LabelMoreTools->adjustSize();
    int versionTop = m_skin.VersionLabelTop;
    int toolsTop = m_skin.ToolsLabelTop;
    // A negative top in the skin means the labels are placed from the logo instead. For example,
    // logo bottom 200 and page area y 60 give max(200, 150) + 8 = 208. With BottomRowTop 400 and
    // both labels 16 tall, the lowest top is 400 - 4 - 16 - 2 - 16 = 362, so 208 stays and the
    // tools link goes to 226.
    if (versionTop < 0)
    {
        const int logoBottom = ImageLeftLogo->isVisible() ? ImageLeftLogo->geometry().bottom() + 1 : 0;
        versionTop = std::max(logoBottom, m_skin.PageArea.y() + 90) + 8;
        // Never down into the bottom row: the tools link keeps a gap above the Help button.
        const int lowestTop = m_skin.BottomRowTop - InfoLabelGap - LabelMoreTools->height() - 2 - LabelVersion->height();
        versionTop = std::min(versionTop, lowestTop);
        toolsTop = versionTop + LabelVersion->height() + 2;
    }
    LabelVersion->move(InfoLabelLeft, versionTop);
    LabelMoreTools->move(InfoLabelLeft, toolsTop);
    LabelVersion->raise();
    LabelMoreTools->raise();
}

void TFormMain::CentreOnScreen()
{
    // The window is centred on the primary screen's full geometry, whichever screen it is on. With
    // no screen it stays where it is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

// ---------------------------------------------------------------------------- clipboard and after-show

void TFormMain::StartClipboardWatch()
{
    // The handler is also run once at once, so the flag and the paste action match the clipboard
    // from the start, not only after its first change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFormMain::ClipboardChanged);
    m_clipboardWatched = true;
    ClipboardChanged();
}

void TFormMain::StopClipboardWatch()
{
    // The guard makes stopping harmless when the watch was never started, for example on a close
    // before the window was shown.
    if (!m_clipboardWatched)
        return;
    disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFormMain::ClipboardChanged);
    m_clipboardWatched = false;
}

void TFormMain::ClipboardChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A null mime data counts as no text.
    m_clipboardHasNoText = !(data && data->hasText());
    // Paste on the link page follows the clipboard.
    ActionListUpdate();
}

void TFormMain::AfterShow()
{
    // The window is shown before the wording changes. The info labels are placed again because a
    // different text length changes the tools link's size. Without an edition row the longer
    // wording is used.
    show();
    const bool plain = m_edition && m_edition->PlainToolsWording;
    LabelMoreTools->setText(plain ? QStringLiteral("more tools...") : QStringLiteral("more free tools..."));
    ActionMoreFreeTools->setText(plain ? QStringLiteral("More Tools...") : QStringLiteral("More Free Tools..."));
    PlaceInfoLabels();
    FocusPageControl();
    m_afterShowDone = true;
}

// ---------------------------------------------------------------------------- chrome events

QPoint TFormMain::HelpMenuPosition() const
{
    // The popup takes screen coordinates, so the window origin is mapped to global first. The menu
    // opens just below the Help button, moved sideways by the skin's shift.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    return {origin.x() + ButtonHelp->x() + m_skin.HelpMenuShift, origin.y() + ButtonHelp->y() + ButtonHelp->height()};
}

void TFormMain::ActionHelpExecute()
{
    PopupMenuHelp->popup(HelpMenuPosition());
}

void TFormMain::ActionLogExecute()
{
    // Without a log window the action does nothing.
    if (m_formLog)
        m_formLog->ShowLog();
}

void TFormMain::paintEvent(QPaintEvent* event)
{
    // Without a skin background the default widget painting applies; otherwise only the background
    // picture is drawn, at the origin.
    if (m_background.isNull())
    {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

// Files dropped from the desktop go to the input list, and only while it is shown: elsewhere
// they would vanish unseen, and during a conversion the run reads the list rows by position.
void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    // An event left unaccepted refuses the drag, so dropEvent is not reached for it.
    if (CurrentPage() == tsStep1 && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    // The page is checked again because it may have changed while the drag was held.
    if (CurrentPage() != tsStep1 || !event->mimeData()->hasUrls())
        return;
    std::vector<std::string> names;
    // Links that are not local files are skipped. The drop is accepted even if none remain, and
    // the input list is then handed an empty vector.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(FromQ(url.toLocalFile()));
    event->acceptProposedAction();
    // Added once the drop has ended, so the program the files came from is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, names] { TabSheetStep1->GridInput->AddDroppedFiles(names); }, Qt::QueuedConnection);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // When a dialog belonging to this window hides, focus is returned through the queue.
    // ReturnFocus then runs after the hide has finished and Qt's own focus change has happened.
    if (event->type() == QEvent::Hide && watched->isWidgetType())
    {
        const auto* dialog = qobject_cast<const QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->parentWidget() && dialog->parentWidget()->window() == this)
            QMetaObject::invokeMethod(this, &TFormMain::ReturnFocus, Qt::QueuedConnection);
    }
    // Only the two logos act as drag handles; everything else goes to the base filter.
    if (watched != ImageTopLogo && watched != ImageLeftLogo)
        return QWidget::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        // The window manager's move is preferred. startSystemMove returns false where the platform
        // cannot do it.
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        // No system move on this platform: follow the mouse ourselves.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_manualDrag = true;
        // The offset keeps the grab point under the cursor. A press at (500, 300) on a frame at
        // (400, 250) gives (100, 50), so a move to (520, 310) puts the window at (420, 260).
        m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_manualDrag)
        {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release ends a manual drag but is not consumed, so the base filter still sees it.
        m_manualDrag = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
