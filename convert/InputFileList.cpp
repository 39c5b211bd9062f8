#include "InputFileList.h"

#include "AddFailed.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Keeps the busy cursor up for a scope, also when an exception leaves it.
class TWaitScope
{
public:
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { End(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;
    void End()
    {
        if (m_active)
            EndWait();
        m_active = false;
    }

private:
    bool m_active = true;
};

// "caption|*.A;*.B;|caption|..." as Qt name filters "caption (*.A *.B)".
QStringList NameFilters(const char* filter)
{
    const QStringList parts = QString::fromUtf8(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + u" (" + parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ') + u')';
    return filters;
}

// Shrinks the picture to the thumbnail cell on the prober's worker (QImage, unlike QPixmap, may
// be used off the main thread), so the full-size copy is gone before the result waits its turn.
void FitThumbnail(TInputFileInfo& info)
{
    TBitmap& bitmap = info.Thumbnail;
    if (bitmap.Empty())
        return;
    const QImage picture(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride, QImage::Format_BGR888);
    const QImage fitted = picture
                              .scaled(TInputFileList::ThumbnailWidth, TInputFileList::ThumbnailHeight,
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_BGR888);
    TBitmap shrunk;
    shrunk.SetSize(fitted.width(), fitted.height(), 24);
    for (int y = 0; y < shrunk.Height; ++y)
        std::memcpy(shrunk.Row(y), fitted.constScanLine(y), static_cast<size_t>(shrunk.Width) * 3);
    bitmap = std::move(shrunk);
}

// Draws one slide: the thumbnail cell at the left, the four lines beside it.
class TSlideDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const TInputFileModel*>(index.model());
        const TInputFileModel::TRow& row = model->Row(index.row());
        const QRect slide = option.rect;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;

        painter->save();
        painter->fillRect(slide, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
        painter->setPen(palette.color(QPalette::Midlight));
        painter->drawLine(slide.bottomLeft(), slide.bottomRight());

        const QRect cell(slide.left() + 1, slide.top() + 1, TInputFileList::ThumbnailWidth,
                         TInputFileList::ThumbnailHeight);
        PaintThumbnail(painter, cell, row, palette);

        const int textLeft = cell.right() + 11;
        QRect lines(textLeft, slide.top() + 8, std::max(0, slide.right() - textLeft - 4), slide.height() - 16);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        QFont bold = option.font;
        bold.setBold(true);
        const int step = lines.height() / 4;
        for (int line = 0; line < 4; ++line)
        {
            painter->setFont(line == 0 ? bold : option.font);
            const QRect lineRect(lines.left(), lines.top() + line * step, lines.width(), step);
            const QString text = row.Cells[icFileMinName + line];
            painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, lineRect.width()));
            if (line == 0)
                painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Mid).darker(160));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {TInputFileList::ThumbnailWidth + 12 + TInputFileList::NameWidth, TInputFileList::SlideHeight};
    }

private:
    static void PaintThumbnail(QPainter* painter, const QRect& cell, const TInputFileModel::TRow& row,
                               const QPalette& palette)
    {
        if (row.Thumbnail.isNull())
        {
            // No picture could be decoded: an empty frame keeps the slides aligned.
            painter->fillRect(cell, palette.color(QPalette::Window));
            painter->setPen(palette.color(QPalette::Mid));
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
            return;
        }
        if (!row.AudioOnly)
            painter->fillRect(cell, Qt::black); // letterbox behind pictures of another shape
        QRect target(QPoint(), row.Thumbnail.size());
        target.moveCenter(cell.center());
        painter->drawImage(target, row.Thumbnail);
    }
};

// Shortens a path like a file manager: leading folders become "..." until it fits, keeping the
// root and the file name; a file name that alone is too wide is elided in the middle.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QStringList parts = path.split(u'/');
    const QString head = parts.size() > 1 ? parts.first() + u'/' : QString();
    for (qsizetype keep = parts.size() - 2; keep >= 1; --keep)
    {
        const QString candidate = head + u".../" + parts.mid(parts.size() - keep).join(u'/');
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return metrics.elidedText(head + u".../" + parts.last(), Qt::ElideMiddle, width);
}

// While an add runs the list's window keeps repainting but takes no clicks or keys, except
// Escape, which stops the add like a Cancel button would; the rows shown so far stay. Drops still
// reach the list (they join the running add), and other windows, such as a message box shown
// while the window closes, work as usual.
class TAddingInputGuard : public QObject
{
public:
    // The grid may be destroyed while the add runs: hence the guarded pointers.
    explicit TAddingInputGuard(TInputFileList& list) : m_list(&list), m_window(list.window())
    {
        qApp->installEventFilter(this);
    }
    ~TAddingInputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (!widget || !m_window || widget->window() != m_window)
            return false;
        switch (event->type())
        {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_list)
                m_list->StopAdding();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<TInputFileList> m_list;
    QPointer<QWidget> m_window;
};

} // namespace

// ---------------------------------------------------------------------------- model

int TInputFileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TInputFileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : InputColumnCount;
}

QVariant TInputFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRow& row = Row(index.row());
    if (index.column() == icMainImage)
    {
        if (role == Qt::DecorationRole)
            return row.Thumbnail;
        // Screen readers read the slide's lines, which the other columns hold.
        const QStringList lines(row.Cells.begin() + icFileMinName, row.Cells.begin() + icFileMinName + 4);
        if (role == Qt::AccessibleTextRole)
            return lines.join(u", ");
        if (role == Qt::AccessibleDescriptionRole)
            return row.Cells[icFileFullName];
        // The slide elides long lines (encoder names); hovering shows them whole.
        if (role == Qt::ToolTipRole)
        {
            QStringList tip{row.Cells[icFileFullName]};
            for (const QString& line : lines.mid(1))
                if (!line.isEmpty())
                    tip << line;
            return tip.join(u'\n');
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.Cells[index.column()];
    return {};
}

bool TInputFileModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                               const QModelIndex& destinationParent, int destinationChild)
{
    const int rows = rowCount();
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > rows || destinationChild < 0 || destinationChild > rows)
        return false;
    if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild))
        return false;
    const auto first = m_rows.begin() + sourceRow;
    const auto last = first + count;
    if (destinationChild < sourceRow)
        std::rotate(m_rows.begin() + destinationChild, first, last);
    else
        std::rotate(first, last, m_rows.begin() + destinationChild);
    endMoveRows();
    return true;
}

void TInputFileModel::AppendRow(TRow row)
{
    const int position = rowCount();
    beginInsertRows({}, position, position);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void TInputFileModel::RemoveRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TInputFileModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------- grid

TInputFileList::TInputFileList(QWidget* parent)
    : QTableView(parent)
{
    m_model = new TInputFileModel(this);
    setModel(m_model);
    setItemDelegateForColumn(icMainImage, new TSlideDelegate(this));
    for (int column = icMainImage + 1; column < InputColumnCount; ++column)
        setColumnHidden(column, true);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(icMainImage, QHeaderView::Stretch);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(SlideHeight);
    verticalHeader()->setMinimumSectionSize(SlideHeight);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_addProgress = new QLabel(viewport());
    m_addProgress->setObjectName(QStringLiteral("addProgress"));
    // In the window's colours, so it stands apart from the slides (drawn on the base colour).
    m_addProgress->setStyleSheet(QStringLiteral("QLabel { background: palette(window); color: palette(window-text);"
                                                " border: 1px solid palette(mid); border-radius: 4px; padding: 4px 8px; }"));
    m_addProgress->hide();

    const auto changed = [this] { emit ListChanged(); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(m_model, &QAbstractItemModel::modelReset, this, changed);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        SelectRow(index.row());
        PlaySelected();
    });
}

TInputFileList::~TInputFileList()
{
    StopAdding();
    EndProber();
    // Selection and model signals still arrive while the base class tears the view down.
    m_model->disconnect(this);
    selectionModel()->disconnect(this);
}

void TInputFileList::SetAudioIcon(const QImage& icon)
{
    m_audioIcon = icon;
}

int TInputFileList::RowCount() const
{
    return m_model->rowCount();
}

int TInputFileList::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TInputFileList::SelectRow(int row)
{
    if (row < 0 || row >= RowCount())
    {
        clearSelection();
        return;
    }
    selectRow(row);
    scrollTo(m_model->index(row, icMainImage));
}

void TInputFileList::Clear()
{
    m_model->Clear();
}

// ---------------------------------------------------------------------------- adding

void TInputFileList::AddFiles(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    if (Adding())
    {
        m_pendingNames.insert(m_pendingNames.end(), names.begin(), names.end());
        return;
    }
    TWaitScope wait;
    GlobalVars().FailedFiles.clear();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::vector<std::string> batch = names;
    // Files handed over while a batch runs form the next one; the note counts them all as one add.
    m_addClock.start();
    m_addHandled = 0;
    while (!batch.empty())
    {
        const size_t size = batch.size();
        if (!RunAdd(std::move(batch)))
            return; // the grid is gone
        m_addHandled += static_cast<int>(size);
        batch = std::exchange(m_pendingNames, {});
    }
    m_addProgress->hide();
    // The dialog gets the normal cursor.
    wait.End();
    if (!GlobalVars().FailedFiles.empty())
        ShowFailedFiles();
}

bool TInputFileList::RunAdd(std::vector<std::string> names)
{
    m_prober = std::make_unique<TInputFileProber>(
        std::move(names),
        [this] {
            // Only wakes the loop below; the context drops the call if the grid is gone.
            QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
        },
        m_probeWorkerCount, &FitThumbnail);
    // Whatever leaves this function, the worker ends first. The grid itself may be destroyed by
    // an event handled below; its destructor then ends the worker.
    const QPointer<TInputFileList> alive(this);
    const auto endProber = qScopeGuard([alive] {
        if (alive)
            alive->EndProber();
    });
    int done = m_addHandled;

    // Rows are taken at most once a frame: every batch costs the main thread a layout and a paint,
    // which once per file would take much of a core from the workers. The timer brings the loop
    // back when results wait and no wake-up follows.
    QTimer frame;
    frame.start(RowBatchMs);
    const TAddingInputGuard inputGuard(*this);
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    TInputFileInfo info;
    for (bool finished = false; !finished;)
    {
        finished = m_prober->Finished(); // read before draining: nothing queued after it is lost
        if (finished || sinceBatch.elapsed() >= RowBatchMs)
        {
            for (; m_prober->TakeResult(info); ++done)
                AppendProbed(info);
            ShowAddProgress(done, m_addHandled + static_cast<int>(m_prober->Count() + m_pendingNames.size()));
            sinceBatch.restart();
        }
        if (finished)
            break;
        // Paint, timers, the engine's log hops and a close of the window run here.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!alive)
            return false;
    }
    return true;
}

// Only an add long enough to make the user wonder says how far it is, and how to stop it.
void TInputFileList::ShowAddProgress(int done, int total)
{
    if (m_addClock.elapsed() < m_addProgressDelayMs || done >= total)
        return;
    m_addProgress->setText(QStringLiteral("Adding files: %1 of %2. Esc stops.").arg(done).arg(total));
    m_addProgress->adjustSize();
    const QRect area = viewport()->rect();
    m_addProgress->move(area.center().x() - m_addProgress->width() / 2, area.bottom() - m_addProgress->height() - 8);
    m_addProgress->show();
    m_addProgress->raise();
}

void TInputFileList::EndProber()
{
    if (!m_prober)
        return;
    m_prober->Stop();
    // The worker may be waiting for the main thread to take a log line: keep serving it.
    while (!m_prober->Finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    m_prober.reset();
}

void TInputFileList::StopAdding()
{
    m_pendingNames.clear();
    if (m_prober)
        m_prober->Stop();
}

void TInputFileList::AppendProbed(TInputFileInfo& info)
{
    if (!info.Loaded)
    {
        if (OnLogLine)
            OnLogLine(QStringLiteral("File load error: ") + ToQ(info.Error));
        GlobalVars().FailedFiles.push_back(info.Error);
        return;
    }
    TInputFileModel::TRow row;
    row.AudioOnly = info.AudioOnly;
    row.Thumbnail = MakeThumbnail(info);
    for (int column = icMainImage + 1; column < InputColumnCount; ++column)
        row.Cells[column] = ToQ(info.Cells[column]);
    row.Cells[icFileMinName] = ShortenedName(ToQ(info.FileName));
    m_model->AppendRow(std::move(row));
}

QImage TInputFileList::MakeThumbnail(const TInputFileInfo& info) const
{
    if (info.AudioOnly)
        return m_audioIcon;
    const TBitmap& bitmap = info.Thumbnail;
    if (bitmap.Empty())
        return {};
    // Already fitted by FitThumbnail; the copy in the grid's own format owns its pixels.
    const QImage fitted(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride, QImage::Format_BGR888);
    return fitted.convertToFormat(QImage::Format_RGB32);
}

QString TInputFileList::ShortenedName(const QString& path) const
{
    QFont bold = font();
    bold.setBold(true);
    return ShortenPath(path, QFontMetrics(bold), NameWidth);
}

void TInputFileList::ShowFailedFiles()
{
    TFormFailedAddFile form(window());
    form.SetFailedFiles(GlobalVars().FailedFiles);
    form.exec();
}

void TInputFileList::AddDroppedFiles(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept), [](const std::string& name) {
        return !name.empty() && !DirectoryExists(name) && IsSupportedExtension(name);
    });
    AddFiles(kept);
}

void TInputFileList::ExecuteAddDialog()
{
    // Qt's own dialog: its filters match "*.AVI" against "clip.avi" as the patterns intend.
    QFileDialog dialog(window(), QStringLiteral("Open"), ToQ(GlobalVars().LastOpenDir));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(InputOpenDialogFilter));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> names;
    for (const QString& file : dialog.selectedFiles())
        names.push_back(FromQ(file));
    if (names.empty())
        return;
    GlobalVars().LastOpenDir = FromQ(QFileInfo(ToQ(names.front())).absolutePath());
    AddFiles(names);
}

// ---------------------------------------------------------------------------- row commands

void TInputFileList::DeleteSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    m_model->RemoveRow(row);
    SelectRow(std::min(row, RowCount() - 1));
}

void TInputFileList::MoveSelected(int delta)
{
    const int row = SelectedRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= RowCount())
        return;
    // moveRows counts the destination before the move: one further down when moving down.
    m_model->moveRows({}, row, 1, {}, delta > 0 ? target + 1 : target);
    SelectRow(target);
}

void TInputFileList::PlaySelected()
{
    const int row = SelectedRow();
    if (row >= 0)
        ShellOpen(FromQ(m_model->Cell(row, icFileFullName)));
}

// ---------------------------------------------------------------------------- dragging rows

void TInputFileList::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    m_draggingRow = false;
    m_pressRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    m_pressPos = event->position().toPoint();
}

void TInputFileList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_pressRow < 0 || !(event->buttons() & Qt::LeftButton))
    {
        QTableView::mouseMoveEvent(event);
        return;
    }
    if (!m_draggingRow && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_draggingRow = true;
    m_dropRow = DropRowAt(pos);
    viewport()->update();
}

void TInputFileList::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_draggingRow && event->button() == Qt::LeftButton)
        FinishRowDrag(event->position().toPoint());
    else
        QTableView::mouseReleaseEvent(event);
    m_draggingRow = false;
    m_pressRow = -1;
    m_dropRow = -1;
}

int TInputFileList::DropRowAt(const QPoint& pos) const
{
    const int row = rowAt(pos.y());
    if (row < 0)
        return pos.y() < 0 ? 0 : RowCount();
    return pos.y() < visualRect(m_model->index(row, icMainImage)).center().y() ? row : row + 1;
}

void TInputFileList::FinishRowDrag(const QPoint& pos)
{
    const int from = m_pressRow;
    const int to = DropRowAt(pos);
    if (from >= 0 && to != from && to != from + 1 && m_model->moveRows({}, from, 1, {}, to))
        SelectRow(to > from ? to - 1 : to);
    setState(NoState);
    viewport()->update();
}

void TInputFileList::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!m_draggingRow || m_dropRow < 0 || RowCount() == 0)
        return;
    const bool after = m_dropRow >= RowCount();
    const QRect rect = visualRect(m_model->index(after ? RowCount() - 1 : m_dropRow, icMainImage));
    const int y = after ? rect.bottom() : rect.top();
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawLine(0, y, viewport()->width(), y);
}
