#pragma once
// The download progress page (Step6) and the download summary page (Step7). Each page only
// builds its controls and the small behaviour the wizard needs from it; the download run fills
// them. Main thread only.

#include <QWidget>
#include <vector>

struct TDownloadRow;
struct TDownloadStatus;

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TLinkLabel;

class TPageDownload : public QWidget
{
    Q_OBJECT
public:
    explicit TPageDownload(QWidget* parent = nullptr);

    // Every status label to "...", the bar to 0 and its label to "0%".
    void Reset();
    // The download run's rows and status lines, as the run reports them.
    void ListRows(const std::vector<TDownloadRow>& rows);
    void ShowRow(int index, const TDownloadRow& row);
    void ShowStatus(const TDownloadStatus& status);

    QTreeWidget* ListViewURLDownload = nullptr;
    QLabel* LabelURLCurrentFile = nullptr;
    QLabel* LabelURLStatus = nullptr;
    QLabel* LabelSpeed = nullptr;
    QLabel* LabelURLElapsedTime = nullptr;
    QLabel* LabelURLTimeLeft = nullptr;
    QLabel* LabelQuality = nullptr;
    QProgressBar* ProgressBarDownload = nullptr;
    QLabel* LabelProgressBarDownload = nullptr;
};

class TPageDownloadSummary : public QWidget
{
    Q_OBJECT
public:
    explicit TPageDownloadSummary(QWidget* parent = nullptr);

    QLabel* LabelFinishedDownloading1 = nullptr;
    QLabel* LabelURLTotalFiles = nullptr;
    QLabel* LabelURLSucedded = nullptr;
    QLabel* LabelURLFailed = nullptr;
    QLabel* LabelFinishedDownloading2 = nullptr;
    TLinkLabel* LabelURLOpenFolder = nullptr;
    QPushButton* ButtonConvertDownloaded = nullptr;
};
