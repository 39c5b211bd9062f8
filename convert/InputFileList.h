#pragma once
// The conversion input list: a read-only grid of slides, one per media file, with a thumbnail
// and four lines of media information, plus hidden columns that the conversion run reads. The
// list's order is the order of conversion (and of joining). Files are probed (and their
// thumbnails fitted) on worker threads while the window keeps repainting under the busy cursor;
// rows are made on the main thread, in the order the files were given.
//
// Threads: main thread only (the prober's workers never touch these objects).

#include "InputFileProbe.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QImage>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;

// The rows of the grid: column 0 carries the thumbnail (DecorationRole), 1 to 16 their texts.
class TInputFileModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct TRow
    {
        QImage Thumbnail; // already fitted to the thumbnail cell; null when there is none
        bool AudioOnly = false;
        std::array<QString, InputColumnCount> Cells;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

    void AppendRow(TRow row);
    void RemoveRow(int row);
    void Clear();
    const TRow& Row(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    QString Cell(int row, TInputColumn column) const { return Row(row).Cells[column]; }

private:
    std::vector<TRow> m_rows;
};

class TInputFileList : public QTableView
{
    Q_OBJECT
public:
    static constexpr int SlideHeight = 90;
    static constexpr int ThumbnailWidth = 128;
    static constexpr int ThumbnailHeight = 88;
    static constexpr int NameWidth = 255; // the shortened path of line 1 fits this many pixels
    static constexpr int RowBatchMs = 16; // while adding, new rows are shown once a frame
    static constexpr int AddProgressDelayMs = 500; // an add that lasts longer says how far it is

    explicit TInputFileList(QWidget* parent = nullptr);
    ~TInputFileList() override;

    TInputFileModel* Model() const { return m_model; }
    // The picture that audio-only files show (the form's audio icon).
    void SetAudioIcon(const QImage& icon);
    int RowCount() const;
    int SelectedRow() const; // -1 when none
    // Selects the row (none when out of range).
    void SelectRow(int row);
    void Clear();

    // Probes the files in order and appends a row for each that opens; the others are logged and
    // listed in the "Failed to Add Files" dialog afterwards. Runs under the busy cursor and returns
    // when done; the window repaints meanwhile and takes no user input but Escape, which stops the
    // add. One that lasts says how far it is. A call made while an add is running (a drop, a
    // finished download) joins that add.
    void AddFiles(const std::vector<std::string>& names);
    // Keeps the existing files with a supported extension, in order; folders are skipped.
    void AddDroppedFiles(const std::vector<std::string>& names);
    // The open dialog in the stored last folder, then AddFiles; stores the chosen folder.
    void ExecuteAddDialog();
    bool Adding() const { return m_prober != nullptr; }
    // Skips the files of a running add that are not probed yet, and those handed over meanwhile
    // (the window closes).
    void StopAdding();

    void DeleteSelected();   // then selects the row now at that place, or the last row
    void MoveSelected(int delta); // the row stays selected
    void PlaySelected();     // opens the file with the desktop's default application

    // How many files an add probes at once; by default as many as the machine has cores.
    unsigned ProbeWorkerCount() const { return m_probeWorkerCount; }
    void SetProbeWorkerCount(unsigned count) { m_probeWorkerCount = std::max(1u, count); }
    void SetAddProgressDelay(int ms) { m_addProgressDelayMs = ms; }

    // Lines for the log window ("File load error: ...").
    std::function<void(const QString& line)> OnLogLine;

signals:
    // Rows were added, removed or moved, or the selection changed.
    void ListChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Probes one batch and appends its rows; false when the grid was destroyed meanwhile.
    bool RunAdd(std::vector<std::string> names);
    // Stops the running prober and waits for its worker while serving the main thread.
    void EndProber();
    void AppendProbed(TInputFileInfo& info);
    void ShowAddProgress(int done, int total);
    QImage MakeThumbnail(const TInputFileInfo& info) const;
    QString ShortenedName(const QString& path) const;
    void ShowFailedFiles();
    int DropRowAt(const QPoint& pos) const;
    void FinishRowDrag(const QPoint& pos);

    TInputFileModel* m_model = nullptr;
    std::unique_ptr<TInputFileProber> m_prober;     // the running add, if any
    unsigned m_probeWorkerCount = DefaultProbeWorkerCount();
    int m_addProgressDelayMs = AddProgressDelayMs;
    QLabel* m_addProgress = nullptr; // "Adding files: 12 of 200 ...", over the grid's foot
    QElapsedTimer m_addClock;        // since the add began
    int m_addHandled = 0;            // files of the add's earlier batches
    std::vector<std::string> m_pendingNames;        // names handed over while an add runs
    QImage m_audioIcon;
    // Row dragging, done here rather than with QDrag so a move never leaves the grid.
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_draggingRow = false;
    int m_dropRow = -1; // insertion position shown while dragging
};
