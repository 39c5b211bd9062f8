/*
 * Builds the download progress and summary pages and copies the download run's reports into them.
 * The progress page shows one list row per download plus a status block. ListRows rebuilds the
 * list from scratch, while ShowRow refreshes one row in place by its position, so rows must be
 * listed before they can be shown. ShowStatus overwrites every status line and the bar at once,
 * and Reset puts them back to their placeholders. The summary page is the shared summary block
 * plus a button under it.
 */
#include "PagesDownload.h"

#include "DownloadRun.h"
#include "PageWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------- progress page

TPageDownload::TPageDownload(QWidget* parent)
    : QWidget(parent)
{
    // Rows are flat and selected as a whole, and the cells are read-only. The columns follow the
    // order of the fields ShowRow writes.
    ListViewURLDownload = new QTreeWidget(this);
    ListViewURLDownload->setAccessibleName(QStringLiteral("Download list"));
    ListViewURLDownload->setRootIsDecorated(false);
    ListViewURLDownload->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewURLDownload->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewURLDownload->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Size"),
                                          QStringLiteral("Speed"), QStringLiteral("Progress"), QStringLiteral("URL")});
    // Name, Status, Size, Speed and Progress fit the page side by side; the URL lies beyond.
    const int widths[] = {150, 120, 65, 85, 60, 600};
    for (int i = 0; i < 6; ++i)
        ListViewURLDownload->setColumnWidth(i, widths[i]);

    auto* groupStatus = new QGroupBox(QStringLiteral("Status"), this);
    auto* grid = new QGridLayout(groupStatus);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Adds one caption/value row per call, with the value spanning columns 1 and 2. `row` moves on
    // with each call, so the rows appear in call order.
    const auto addLine = [&](const QString& caption) {
        grid->addWidget(new QLabel(caption, groupStatus), row, 0);
        auto* value = new QLabel(groupStatus);
        grid->addWidget(value, row++, 1, 1, 2);
        return value;
    };
    LabelURLCurrentFile = addLine(QStringLiteral("Current file:"));
    LabelURLStatus = addLine(QStringLiteral("Status:"));
    LabelSpeed = addLine(QStringLiteral("Speed:"));
    LabelURLElapsedTime = addLine(QStringLiteral("Elapsed time:"));
    LabelURLTimeLeft = addLine(QStringLiteral("Time left:"));
    LabelQuality = addLine(QStringLiteral("Quality:"));
    auto* progressCaption = new QLabel(QStringLiteral("Progress:"), groupStatus);
    grid->addWidget(progressCaption, row, 0);
    ProgressBarDownload = new QProgressBar(groupStatus);
    progressCaption->setBuddy(ProgressBarDownload);
    ProgressBarDownload->setRange(0, 100);
    ProgressBarDownload->setTextVisible(false);
    grid->addWidget(ProgressBarDownload, row, 1);
    LabelProgressBarDownload = new QLabel(groupStatus);
    grid->addWidget(LabelProgressBarDownload, row, 2);
    // Only the bar's column stretches; the percentage label keeps its natural width.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(ListViewURLDownload, 1);
    layout->addWidget(groupStatus);
    // Called last, because Reset writes to the labels and the bar created above.
    Reset();
}

void TPageDownload::Reset()
{
    for (QLabel* label :
         {LabelURLCurrentFile, LabelURLStatus, LabelSpeed, LabelURLElapsedTime, LabelURLTimeLeft, LabelQuality})
        label->setText(QStringLiteral("..."));
    ProgressBarDownload->setValue(0);
    LabelProgressBarDownload->setText(QStringLiteral("0%"));
}

void TPageDownload::ListRows(const std::vector<TDownloadRow>& rows)
{
    // Item i is created right before ShowRow(i) looks it up by position, so every entry of `rows`
    // lands in the matching row.
    ListViewURLDownload->clear();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        new QTreeWidgetItem(ListViewURLDownload);
        ShowRow(static_cast<int>(i), rows[i]);
    }
}

void TPageDownload::ShowRow(int index, const TDownloadRow& row)
{
    QTreeWidgetItem* item = ListViewURLDownload->topLevelItem(index);
    // An index with no row, whether negative or past the end, is ignored.
    if (!item)
        return;
    // Six fields in column order 0 to 5: Name, Status, Size, Speed, Progress, URL.
    const std::string* columns[] = {&row.Name, &row.Status, &row.Size, &row.Speed, &row.Progress, &row.URL};
    for (int column = 0; column < 6; ++column)
        item->setText(column, ToQ(*columns[column]));
    // The failure's reason, for the user who wonders why.
    item->setToolTip(1, ToQ(row.FailReason));
}

void TPageDownload::ShowStatus(const TDownloadStatus& status)
{
    LabelURLCurrentFile->setText(ToQ(status.CurrentFile));
    LabelURLStatus->setText(ToQ(status.Status));
    LabelSpeed->setText(ToQ(status.Speed));
    LabelURLElapsedTime->setText(ToQ(status.ElapsedTime));
    LabelURLTimeLeft->setText(ToQ(status.TimeLeft));
    LabelQuality->setText(ToQ(status.Quality));
    // The bar takes only 0 to 100, so a report of 120 fills it and -5 empties it. The label beside
    // it shows the number as reported.
    ProgressBarDownload->setValue(std::clamp(status.Percent, 0, 100));
    LabelProgressBarDownload->setText(QString::number(status.Percent) + u'%');
}

// ---------------------------------------------------------------------------- summary page

TPageDownloadSummary::TPageDownloadSummary(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(4);
    const TSummaryBlock block = AddSummaryBlock(this, layout);
    LabelFinishedDownloading1 = block.Title1;
    LabelURLTotalFiles = block.TotalFiles;
    LabelURLSucedded = block.Succeeded;
    LabelURLFailed = block.Failed;
    LabelFinishedDownloading2 = block.Title2;
    LabelURLOpenFolder = block.OpenFolder;

    // Left-aligned under the summary, with the stretch below keeping the whole block at the top.
    ButtonConvertDownloaded = new QPushButton(QStringLiteral("Convert the downloaded file(s) now! "), this);
    layout->addSpacing(16);
    layout->addWidget(ButtonConvertDownloaded, 0, Qt::AlignLeft);
    layout->addStretch(1);
}
