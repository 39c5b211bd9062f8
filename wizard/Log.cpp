/*
 * Builds a log window that is not modal and stays on top: a read-only, unwrapped, fixed-font text
 * view above a bottom panel with OK, Delete Log and Save Log... buttons. Text arrives through
 * AppendLine, and AppendEngineLine formats an engine record before passing it on. Once MaxLogLines
 * are held, each new line makes DropOldestLine remove the oldest one, and the first drop also puts
 * a notice at the top. AppendLine, DropOldestLine and ButtonDeleteClick share that state through
 * m_logLineCount and m_linesDropped. The buttons are re-centred on every show and on every panel
 * resize through the event filter, and the window placement is restored on a show the program asks
 * for and saved in done.
 */
#include "Log.h"

#include "Placement.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace
{

// Settings section for this window's placement; Main.cpp also saves the log window under the same
// "FormLog" name when the main window closes.
constexpr const char* PlacementSection = "FormLog";
constexpr int PanelHeight = 40;
constexpr int ButtonTop = 7;
constexpr int ButtonGap = 8;
constexpr QSize ButtonSize{75, 25};

// Places a button at the given left edge and at the shared top, with the shared size;
// PanelBottomResize later moves the buttons to centre them.
QPushButton* PanelButton(const QString& caption, QWidget* panel, int left)
{
    auto* button = new QPushButton(caption, panel);
    button->setGeometry(left, ButtonTop, ButtonSize.width(), ButtonSize.height());
    return button;
}

} // namespace

// Qt::Window makes the dialog its own top-level window even with a parent, and
// WindowStaysOnTopHint keeps it above the main window.
TFormLog::TFormLog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Log"));
    setModal(false);
    setMinimumSize(265, 125);
    // Engine lines run long: the first opening shows a useful stretch of them.
    resize(640, 400);

    MemoLog = new QPlainTextEdit(this);
    MemoLog->setReadOnly(true);
    // Without wrapping, each appended line stays one visual row, and the horizontal scroll bar
    // handles long lines.
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    PanelBottom = new QWidget(this);
    PanelBottom->setFixedHeight(PanelHeight);
    ButtonOK = PanelButton(QStringLiteral("&OK"), PanelBottom, 0);
    // Left edge 75 + 8 = 83, so Save Log... starts at 2 * 83 = 166 and the group spans 0 to 241.
    ButtonDelete = PanelButton(QStringLiteral("&Delete Log"), PanelBottom, ButtonSize.width() + ButtonGap);
    ButtonSave = PanelButton(QStringLiteral("&Save Log..."), PanelBottom, 2 * (ButtonSize.width() + ButtonGap));
    ButtonOK->setDefault(true);
    // The filter routes the panel's resize events to eventFilter, which re-centres the buttons.
    PanelBottom->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the memo all extra height, while the panel keeps its fixed 40 pixels.
    layout->addWidget(MemoLog, 1);
    layout->addWidget(PanelBottom);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonDelete, &QPushButton::clicked, this, &TFormLog::ButtonDeleteClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormLog::ButtonSaveClick);
}

QString TFormLog::DroppedLinesNotice()
{
    // With MaxLogLines at 10000 this reads "...keeps the last 10000 lines.".
    return QStringLiteral("(Older lines were removed: the log keeps the last %1 lines.)").arg(MaxLogLines);
}

void TFormLog::AppendLine(const QString& line)
{
    // The count stops at the limit: the 10000th line raises it to 10000, and from the 10001st on
    // each append first removes one old line, so the count stays at 10000.
    if (m_logLineCount == MaxLogLines)
        DropOldestLine();
    else
        ++m_logLineCount;
    // Appending scrolls to the new line's end; keep the columns the user was looking at.
    QScrollBar* columns = MemoLog->horizontalScrollBar();
    // Saved before appending and put back after, because appendPlainText moves the view.
    const int column = columns->value();
    MemoLog->appendPlainText(line);
    columns->setValue(column);
}

void TFormLog::AppendEngineLine(uint32_t threadId, int level, const QString& message)
{
    // For example, thread 12, level 2 and message "open" give "#12.2: open".
    AppendLine(u'#' + QString::number(threadId) + u'.' + QString::number(level) + u": " + message);
}

QStringList TFormLog::Lines() const
{
    QStringList lines;
    const QTextDocument* document = MemoLog->document();
    // An empty document still holds one empty block, so without this check the result would be one
    // empty string instead of no lines.
    if (document->isEmpty())
        return lines;
    // Each text block is one log line; once lines have been dropped, the notice comes first.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

bool TFormLog::SaveToFile(const QString& fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any old file as it was.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& line : Lines())
            file.write(line.toUtf8() + "\r\n");
        if (file.commit())
            return true;
    }
    // Reached both when open fails and when commit fails; errorString gives the reason in either
    // case.
    ShowMessageDialog(QStringLiteral("Cannot save the log to \"%1\".\n%2")
                          .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                      ToQ(ApplicationTitle()), TDialogType::Error, {}, QMessageBox::Ok, this);
    return false;
}

void TFormLog::ShowLog()
{
    // raise and activateWindow bring an already open window to the front instead of only showing
    // it.
    show();
    raise();
    activateWindow();
}

void TFormLog::PanelBottomResize()
{
    // Measured from the current positions, so the group keeps its width of 241 after earlier
    // moves; on a 640-wide panel OK goes to 320 - 120 = 200, Delete to 283 and Save to 366.
    const int groupWidth = ButtonSave->x() + ButtonSave->width() - ButtonOK->x();
    ButtonOK->move(PanelBottom->width() / 2 - groupWidth / 2, ButtonTop);
    ButtonDelete->move(ButtonOK->x() + ButtonOK->width() + ButtonGap, ButtonTop);
    ButtonSave->move(ButtonDelete->x() + ButtonDelete->width() + ButtonGap, ButtonTop);
}

void TFormLog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as a restore from minimized, are spontaneous; only
    // a show the program asks for restores the placement and scrolls back.
    if (!event->spontaneous()) {
        RestorePlacement(PlacementSection, this);
        MemoLog->horizontalScrollBar()->setValue(0); // the memo's first show scrolls to its cursor
    }
    // Runs on every show so the buttons match the panel width even if no resize arrived while the
    // window was hidden.
    PanelBottomResize();
}

void TFormLog::done(int result)
{
    // Saves only while the window is shown, so a done call on a hidden window leaves the stored
    // placement unchanged.
    if (isVisible())
        SaveLogPlacement();
    QDialog::done(result);
}

bool TFormLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelBottom && event->type() == QEvent::Resize)
        PanelBottomResize();
    // The resize is not consumed; the panel still gets it.
    return QDialog::eventFilter(watched, event);
}

void TFormLog::ButtonSaveClick()
{
    // Starts in the folder ShellFolderPath("Personal") returns.
    QFileDialog dialog(this, QString(), ToQ(ShellFolderPath("Personal")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters({QStringLiteral("Log-Files (*.log)"), QStringLiteral("Text-Files (*.txt)"),
                           QStringLiteral("All Files (*.*)")});
    // Cancelling, or a dialog with no selection, saves nothing; SaveToFile reports its own errors.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveToFile(dialog.selectedFiles().constFirst());
}

void TFormLog::ButtonDeleteClick()
{
    const int answer = ShowMessageDialog(QStringLiteral("Really delete log file?"), QStringLiteral("Delete log?"),
                                         TDialogType::Confirmation, {},
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    // No and Cancel both leave the log untouched.
    if (answer != QMessageBox::Yes)
        return;
    MemoLog->clear();
    // Both counters go back to zero, so a later overflow counts from the start and writes the
    // notice again.
    m_logLineCount = 0;
    m_linesDropped = false;
    ButtonSave->setEnabled(false);
}

void TFormLog::DropOldestLine()
{
    // A new cursor starts at the beginning of the document.
    QTextCursor cursor(MemoLog->document());
    // On the first drop, the notice is inserted before the oldest line, and the cursor ends at
    // that line's start. On later drops, the cursor skips the notice block instead. In both cases
    // the next two steps select the line up to the start of the following block and remove it,
    // line break included.
    if (!m_linesDropped) {
        cursor.insertText(DroppedLinesNotice() + u'\n');
        m_linesDropped = true;
    } else {
        cursor.movePosition(QTextCursor::NextBlock);
    }
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TFormLog::SaveLogPlacement()
{
    SavePlacement(PlacementSection, this);
}
