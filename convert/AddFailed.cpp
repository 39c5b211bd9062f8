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
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ImageIcon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ImageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    ImageIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    LabelInfo = new QLabel(
        QStringLiteral("Failed to add the following files. The converter might not support the file type or might "
                       "not support the codec that was used to compress the file. Click \"More Information\" to "
                       "view a list of supported file types and releavant codecs."),
        this);
    LabelInfo->setWordWrap(true);
    LabelInfo->setFixedWidth(340);

    ListViewFiles = new QTreeWidget(this);
    ListViewFiles->setColumnCount(1);
    ListViewFiles->setHeaderLabels({QStringLiteral("File")});
    ListViewFiles->setColumnWidth(0, 380);
    ListViewFiles->setRootIsDecorated(false);
    ListViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ButtonClose->setFocus();
}

void TFormFailedAddFile::SetFailedFiles(const std::vector<std::string>& texts)
{
    ListViewFiles->clear();
    for (const std::string& text : texts)
    {
        auto* item = new QTreeWidgetItem(ListViewFiles, {ToQ(text)});
        item->setToolTip(0, ToQ(text));
    }
}
