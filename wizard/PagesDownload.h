#pragma once
// The download pages of the wizard: links (Step5), progress (Step6) and summary (Step7). Each
// page only builds its controls and the small behaviour the wizard needs from it; the download
// parts fill them. Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TLinkLabel;

class TPageLinks : public QWidget
{
    Q_OBJECT
public:
    explicit TPageLinks(QWidget* parent = nullptr);

    QListWidget* ListViewInputURL = nullptr;
    QLineEdit* EditURLOutput = nullptr;
    QPushButton* ButtonURLSelect = nullptr;
    QCheckBox* CheckBoxYouTubeQuality = nullptr;
    QPushButton* ButtonYouTubeQualityConfig = nullptr;
    QLabel* LabelYouTubeQuality = nullptr;

private:
    void ButtonURLSelectClick();
};

class TPageDownload : public QWidget
{
    Q_OBJECT
public:
    explicit TPageDownload(QWidget* parent = nullptr);

    // Every status label to "...", the bar to 0 and its label to "0%".
    void Reset();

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
