/*
 * Builds a fixed-size dialog with a warning icon and a wrapped explanation above a one-column list
 * of failure texts, plus More Information and Close buttons. SetFailedFiles fills the list, and
 * RowSize gives each row its own height from its wrapped text, which works because the list's size
 * never changes. Close accepts the dialog. More Information opens the support link and leaves the
 * dialog open.
 */
#include "AddFailed.h"

#include "HelpCommands.h"
#include "UtilFuncsGui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormFailedAddFile::TFormFailedAddFile(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Failed to Add Files"));
    // The flags leave only a title and a close button, with no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ImageIcon = new QLabel(this);
    // The style's message-box icon metric sizes the pixmap, so it matches a standard warning box.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ImageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    ImageIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    LabelInfo = new QLabel(
        QStringLiteral("Failed to add the following files. The converter might not support the file type or might "
                       "not support the codec that was used to compress the file. Click \"More Information\" to "
                       "view a list of supported file types and releavant codecs."),
        this);
    LabelInfo->setWordWrap(true);
    // At a fixed width the paragraph wraps to a known number of lines, and the height follows from
    // that.
    LabelInfo->setFixedWidth(340);

    ListViewFiles = new QTreeWidget(this);
    ListViewFiles->setColumnCount(1);
    ListViewFiles->setHeaderLabels({QStringLiteral("File")});
    ListViewFiles->setRootIsDecorated(false);
    // The one column spans the list and a long message or path wraps onto further lines of its
    // row, so every row reads whole without scrolling.
    ListViewFiles->header()->setStretchLastSection(true);
    ListViewFiles->setWordWrap(true);
    // Rows must not share one height, or the per-row size hints from RowSize would be ignored.
    ListViewFiles->setUniformRowHeights(false);
    ListViewFiles->setTextElideMode(Qt::ElideNone);
    ListViewFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    // RowSize computes wrap widths from this size, so changing it changes every row's height.
    ListViewFiles->setFixedSize(410, 150);

    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setDefault(true);
    ButtonMoreInformation = new QPushButton(QStringLiteral("More Information..."), this);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog stays open so the user can compare the list with the page.
    connect(ButtonMoreInformation, &QPushButton::clicked, this, [] { OpenEditionLink(TLinkKind::Support); });

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(ImageIcon, 0, Qt::AlignTop);
    top->addWidget(LabelInfo, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonMoreInformation);
    buttons->addWidget(ButtonClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(ListViewFiles);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ButtonClose->setFocus();
}

// The list's size is fixed, so a row's wrapped height is known before it is shown.
QSize TFormFailedAddFile::RowSize(const QString& text) const
{
    // The scroll bar's width is always subtracted, so text never runs under a scroll bar that
    // appears once the rows overflow the 150 px height.
    const int scrollBar = ListViewFiles->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListViewFiles);
    const int width = ListViewFiles->maximumViewportSize().width() - scrollBar;
    // The 10000 px height leaves the wrap unbounded vertically. TextWrapAnywhere breaks long paths
    // that have no spaces, and 8 px is left for cell padding.
    const QRect wrapped =
        ListViewFiles->fontMetrics().boundingRect(QRect(0, 0, width - 8, 10000), Qt::TextWrapAnywhere, text);
    // For example, with a 408 px viewport and a 16 px scroll bar, the row is 392 px wide and text
    // wraps at 384 px; a three-line result adds 4 px to its height.
    return {width, wrapped.height() + 4};
}

void TFormFailedAddFile::SetFailedFiles(const std::vector<std::string>& texts)
{
    // Clearing first makes each call replace the list rather than append to it.
    ListViewFiles->clear();
    for (const std::string& text : texts)
    {
        // The item is created with the list as parent, so the list owns it and clear() deletes it.
        auto* item = new QTreeWidgetItem(ListViewFiles, {ToQ(text)});
        item->setToolTip(0, ToQ(text));
        item->setSizeHint(0, RowSize(ToQ(text)));
    }
}
