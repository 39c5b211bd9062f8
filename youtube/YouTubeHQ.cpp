/*
 * Builds the ordering dialog and the link page's quality group. The dialog shows one row per valid
 * entry of the settings order and lets the user move rows. Default and Best Available write the
 * settings order at once and refill the list. After OK, the group copies ReadList back into the
 * settings record. The group's check box drives only the Config button and the summary label; the
 * stored flag is not written here.
 */
#include "YouTubeHQ.h"

#include "UtilFuncsGui.h"
#include "globals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Applied to all four columns, 320 pixels in all, inside a dialog fixed at 466 pixels wide.
constexpr int ColumnWidth = 80;

// The chosen row stays marked while the user presses the dialog's buttons.
void KeepSelectionVisible(QWidget* view)
{
    QPalette colours = view->palette();
    // The inactive colours are made equal to the active ones, since pressing a button takes focus
    // from the list.
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(colours);
}

QTreeWidgetItem* NewQualityRow(const TQualityRow& quality)
{
    // Column 0 holds the tag exactly as in the table, because ReadList turns that text back into a
    // quality index.
    auto* row = new QTreeWidgetItem({QString::fromUtf8(quality.Tag), QString::fromUtf8(quality.Format),
                                     QString::fromUtf8(quality.Video), QString::fromUtf8(quality.Audio)});
    for (int column = 0; column < row->columnCount(); ++column)
        row->setToolTip(column, row->text(column)); // the whole text where a column cuts it
    return row;
}

void PlaceCentredOver(QWidget* dialog, const QWidget* owner)
{
    const QRect main = owner->frameGeometry();
    // Centres on the owner's frame, title bar included: an owner at left 100 and 1000 wide with a
    // 466-wide dialog gives x = 100 + 267 = 367.
    dialog->move(main.left() + (main.width() - dialog->width()) / 2,
                 main.top() + (main.height() - dialog->height()) / 2);
}
} // namespace

// ---------------------------------------------------------------------------- ordering dialog

TFormYouTubeHQ::TFormYouTubeHQ(TQualityOrder& stored, QWidget* parent)
    : QDialog(parent)
    , m_stored(stored)
{
    setWindowTitle(QStringLiteral("Prefer YouTube high quality"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A fixed size means width() and height() are final before PlaceCentredOver reads them.
    setFixedSize(466, 198);
    // The widgets must exist before the layouts below add them.
    CreateList();
    CreateButtons();

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(ButtonUp);
    buttons->addWidget(ButtonDown);
    buttons->addSpacing(8);
    buttons->addWidget(ButtonBestAvailable);
    buttons->addWidget(ButtonDefault);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // Stretch 1 gives the list all spare width, while the button column keeps its natural width.
    layout->addWidget(ListViewYouTubeHQ, 1);
    layout->addLayout(buttons);
    FillList();
}

void TFormYouTubeHQ::CreateList()
{
    ListViewYouTubeHQ = new QTreeWidget(this);
    ListViewYouTubeHQ->setRootIsDecorated(false);
    ListViewYouTubeHQ->setItemsExpandable(false);
    ListViewYouTubeHQ->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewYouTubeHQ->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewYouTubeHQ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewYouTubeHQ->setHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Format"), QStringLiteral("Video"), QStringLiteral("Audio")});
    ListViewYouTubeHQ->header()->setSectionsMovable(false);
    for (int column = 0; column < 4; ++column)
        ListViewYouTubeHQ->setColumnWidth(column, ColumnWidth);
    KeepSelectionVisible(ListViewYouTubeHQ);
}

void TFormYouTubeHQ::CreateButtons()
{
    ButtonUp = new QPushButton(QStringLiteral("&Up"), this);
    ButtonDown = new QPushButton(QStringLiteral("&Down"), this);
    ButtonBestAvailable = new QPushButton(QStringLiteral("&Best Available"), this);
    ButtonDefault = new QPushButton(QStringLiteral("&Default"), this);
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonOK->setDefault(true);
    for (QPushButton* button : {ButtonUp, ButtonDown, ButtonBestAvailable, ButtonDefault})
        button->setAutoDefault(false); // Return means OK wherever the focus is
    connect(ButtonUp, &QPushButton::clicked, this, &TFormYouTubeHQ::ButtonUpClick);
    connect(ButtonDown, &QPushButton::clicked, this, &TFormYouTubeHQ::ButtonDownClick);
    connect(ButtonBestAvailable, &QPushButton::clicked, this, &TFormYouTubeHQ::ButtonBestAvailableClick);
    connect(ButtonDefault, &QPushButton::clicked, this, &TFormYouTubeHQ::ButtonDefaultClick);
    // OK only closes the dialog; the caller reads the rows with ReadList after exec.
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormYouTubeHQ::FillList()
{
    ListViewYouTubeHQ->clear();
    const auto& table = QualityTable();
    // Entries outside the table are skipped, so a hand-edited order may show fewer than eight
    // rows.
    for (const uint8_t index : m_stored)
        if (index < table.size())
            ListViewYouTubeHQ->addTopLevelItem(NewQualityRow(table[index]));
}

TQualityOrder TFormYouTubeHQ::ReadList() const
{
    // Starting from the stored order keeps the entries beyond the rows shown: with seven rows, the
    // eighth entry stays as stored.
    TQualityOrder order = m_stored;
    const int rows = std::min(ListViewYouTubeHQ->topLevelItemCount(), QualityCount);
    for (int row = 0; row < rows; ++row)
    {
        const QString tag = ListViewYouTubeHQ->topLevelItem(row)->text(0);
        // Tag text that is not recognised becomes index 0 through QualityIndexOfTag.
        order[row] = static_cast<uint8_t>(QualityIndexOfTag(FromQ(tag)));
    }
    return order;
}

void TFormYouTubeHQ::ButtonUpClick()
{
    MoveSelectedRow(-1);
}

void TFormYouTubeHQ::ButtonDownClick()
{
    MoveSelectedRow(1);
}

void TFormYouTubeHQ::MoveSelectedRow(int step)
{
    // Focus goes back to the list so the selection stays marked after a button press.
    ListViewYouTubeHQ->setFocus();
    const QList<QTreeWidgetItem*> selected = ListViewYouTubeHQ->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = ListViewYouTubeHQ->indexOfTopLevelItem(selected.first());
    const int target = row + step;
    // The top row moving up or the bottom row moving down is left as it is.
    if (target < 0 || target >= ListViewYouTubeHQ->topLevelItemCount())
        return;
    // Repaints are held off while the item is taken out and put back.
    ListViewYouTubeHQ->setUpdatesEnabled(false);
    QTreeWidgetItem* moved = ListViewYouTubeHQ->takeTopLevelItem(row);
    ListViewYouTubeHQ->insertTopLevelItem(target, moved);
    // The moved row is made current, which in single selection also selects it, so the next press
    // moves the same row.
    ListViewYouTubeHQ->setCurrentItem(moved);
    ListViewYouTubeHQ->scrollToItem(moved);
    ListViewYouTubeHQ->setUpdatesEnabled(true);
}

void TFormYouTubeHQ::ButtonDefaultClick()
{
    StoreAndFill(DefaultQualityOrder);
}

void TFormYouTubeHQ::ButtonBestAvailableClick()
{
    StoreAndFill(BestAvailableQualityOrder);
}

void TFormYouTubeHQ::StoreAndFill(const TQualityOrder& order)
{
    // This writes the settings order before OK or Cancel is pressed.
    m_stored = order;
    FillList();
}

// ---------------------------------------------------------------------------- quality group

TQualityGroup::TQualityGroup(QWidget* parent)
    : QGroupBox(QStringLiteral(" Quality "), parent)
{
    CheckBoxYouTubeQuality = new QCheckBox(QStringLiteral("Prefer YouTube high quality"), this);
    ButtonYouTubeQualityConfig = new QPushButton(QStringLiteral("Config..."), this);
    LabelYouTubeQuality = new QLabel(this);
    LabelYouTubeQuality->setWordWrap(true);
    connect(CheckBoxYouTubeQuality, &QCheckBox::toggled, this, &TQualityGroup::CheckBoxYouTubeQualityClick);
    connect(ButtonYouTubeQualityConfig, &QPushButton::clicked, this,
            &TQualityGroup::ButtonYouTubeQualityConfigClick);

    auto* layout = new QGridLayout(this);
    layout->addWidget(CheckBoxYouTubeQuality, 0, 0);
    layout->addWidget(ButtonYouTubeQualityConfig, 0, 1);
    // The label spans both columns under the check box and button, wrapping long summaries.
    layout->addWidget(LabelYouTubeQuality, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
}

void TQualityGroup::EnterPage()
{
    CheckBoxYouTubeQuality->setChecked(GlobalVars().PreferYouTubeQuality);
    // setChecked emits toggled only when the state changes, so the handler is called directly to
    // refresh the button and label in every case.
    CheckBoxYouTubeQualityClick();
}

// The stored flag follows the box only when the user leaves the page with Download.
void TQualityGroup::CheckBoxYouTubeQualityClick()
{
    const bool prefer = CheckBoxYouTubeQuality->isChecked();
    ButtonYouTubeQualityConfig->setEnabled(prefer);
    // The summary is built from the box as it is now, not from the stored flag.
    LabelYouTubeQuality->setText(ToQ(QualitySummary(prefer, GlobalVars().PreferYouTube)));
}

void TQualityGroup::ButtonYouTubeQualityConfigClick()
{
    TQualityOrder& stored = GlobalVars().PreferYouTube;
    // The dialog holds a reference to the settings order, so Default and Best Available change it
    // even if the user then cancels.
    TFormYouTubeHQ dialog(stored, window());
    PlaceCentredOver(&dialog, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only OK copies the rows back into the settings.
    stored = dialog.ReadList();
    LabelYouTubeQuality->setText(ToQ(QualitySummary(CheckBoxYouTubeQuality->isChecked(), stored)));
}
