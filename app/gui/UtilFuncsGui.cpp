/*
 * Thin helpers over QMessageBox, QFileDialog and QDesktopServices, two label helpers, and a
 * depth-counted wait cursor. ConfirmYesNo and ShowNotice both go through ShowMessageDialog, which
 * builds a new box on each call, beeps and runs it modally. The address label is a file-local
 * QLabel subclass that elides in paintEvent. A link label gets an event filter, owned by the
 * label, that runs a callback. BeginWait and EndWait share a depth counter and a flag, so their
 * calls must come in pairs.
 */
#include "UtilFuncsGui.h"

#include "UtilFuncs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>

namespace
{

QMessageBox::Icon IconOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning: return QMessageBox::Warning;
    case TDialogType::Error: return QMessageBox::Critical;
    case TDialogType::Information: return QMessageBox::Information;
    case TDialogType::Confirmation: return QMessageBox::Question;
    // Custom falls through to NoIcon, as any other value would.
    case TDialogType::Custom: break;
    }
    return QMessageBox::NoIcon;
}

void RenameButtons(QMessageBox& box, const QStringList& captions)
{
    int index = 0;
    // Walks the single-bit StandardButton flags in ascending order. Flags the box lacks give null
    // and use up no caption. Example: Yes|No with {"Replace", ""} renames Yes and keeps No's
    // standard text. Extra captions are ignored.
    for (uint flag = QMessageBox::FirstButton; flag <= QMessageBox::LastButton && index < captions.size();
         flag <<= 1) {
        QAbstractButton* button = box.button(static_cast<QMessageBox::StandardButton>(flag));
        if (!button)
            continue;
        if (!captions[index].isEmpty())
            button->setText(captions[index]);
        ++index;
    }
}

bool LooksLikeUrl(const std::string& target)
{
    // Anything with "://" anywhere, or starting with "mailto:", is taken as an address; every
    // other string, such as "/home/x" or "C:\x", becomes a local file URL.
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

class TClickFilter : public QObject
{
public:
    TClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_onClick();
            // Returning true consumes the left-button release, so the label itself never receives
            // it; other events pass on unchanged.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

class TAddressLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        // A minimum of four 'M' widths lets layouts shrink the label far below its text width;
        // paintEvent then elides the middle to fit.
        return {fontMetrics().horizontalAdvance(u'M') * 4, QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

// The busy cursor holds exactly one override on Qt's cursor stack while the depth is above zero.
int g_waitDepth = 0;
bool g_waitCursorSet = false;

} // namespace

int ShowMessageDialog(const QString& text, const QString& title, TDialogType type, const QStringList& buttonCaptions,
                      QMessageBox::StandardButtons buttons, QWidget* parent,
                      QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(parent);
    box.setIcon(IconOf(type));
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(buttons);
    RenameButtons(box, buttonCaptions);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    QApplication::beep();
    box.exec();
    // If the box records no clicked button, standardButton gives NoButton, which ConfirmYesNo
    // reads as not Yes.
    return box.standardButton(box.clickedButton());
}

bool ConfirmYesNo(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultButton)
{
    return ShowMessageDialog(text, ToQ(ApplicationTitle()), TDialogType::Confirmation, {},
                             QMessageBox::Yes | QMessageBox::No, parent, defaultButton)
           == QMessageBox::Yes;
}

void ShowNotice(QWidget* parent, const QString& text)
{
    ShowMessageDialog(text, ToQ(ApplicationTitle()), TDialogType::Information, {}, QMessageBox::Ok, parent);
}

void ShellOpen(const std::string& target)
{
    if (target.empty())
        return;
    const QUrl url = LooksLikeUrl(target) ? QUrl(ToQ(target)) : QUrl::fromLocalFile(ToQ(target));
    QDesktopServices::openUrl(url);
}

bool BrowseForFolder(QWidget* owner, std::string& folder, const QString& title, const std::string& root)
{
    // Starts at `root` only when no folder was given.
    const std::string start = folder.empty() ? root : folder;
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, title, ToQ(start), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = FromQ(QDir::cleanPath(chosen)); // drops a trailing '/' except for the root itself
    return true;
}

QLabel* NewAddressLabel(const QString& address, QWidget* parent)
{
    auto* label = new TAddressLabel(address, parent);
    label->setToolTip(address);
    return label;
}

void MakeLinkLabel(QLabel* label, std::function<void()> onClick)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    // The filter is parented to the label, so it is destroyed together with the label.
    label->installEventFilter(new TClickFilter(label, std::move(onClick)));
}

void BeginWait()
{
    ++g_waitDepth;
    // While the cursor is already set, this replaces the top override instead of pushing another.
    // Example: Begin, Begin, End leaves depth 1 and the busy cursor shown; the second End restores
    // it once.
    if (g_waitCursorSet) {
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        g_waitCursorSet = true;
    }
}

void EndWait()
{
    // An unmatched EndWait is ignored, so the depth never goes negative and no unrelated override
    // is popped.
    if (g_waitDepth <= 0)
        return;
    if (--g_waitDepth == 0 && g_waitCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        g_waitCursorSet = false;
    }
}

int WaitDepth()
{
    return g_waitDepth;
}
