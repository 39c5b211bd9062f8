#include "PagesConvert.h"

#include "PageWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
QAction* NewAction(QWidget* owner, const QString& caption, const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, owner);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

QPushButton* NewActionButton(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
    return button;
}
} // namespace

// ---------------------------------------------------------------------------- input list

TPageInputList::TPageInputList(QWidget* parent)
    : QWidget(parent)
{
    GridInput = new QTableWidget(0, icCount, this);
    GridInput->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Path")});
    GridInput->setColumnHidden(icFullPath, true);
    GridInput->horizontalHeader()->setStretchLastSection(true);
    GridInput->horizontalHeader()->hide();
    GridInput->verticalHeader()->hide();
    GridInput->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridInput->setSelectionMode(QAbstractItemView::SingleSelection);
    GridInput->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridInput->setContextMenuPolicy(Qt::ActionsContextMenu);

    ActionAdd = NewAction(this, QStringLiteral("&Add Video..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionDelete = NewAction(this, QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    ActionClear = NewAction(this, QStringLiteral("&Clear"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    ActionMoveUp = NewAction(this, QStringLiteral("&Move Up"));
    ActionMoveDown = NewAction(this, QStringLiteral("M&ove Down"));
    ActionPlay = NewAction(this, QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    GridInput->addActions({ActionDelete, ActionClear, ActionMoveUp, ActionMoveDown, ActionPlay});

    connect(ActionDelete, &QAction::triggered, this, &TPageInputList::ActionDeleteExecute);
    connect(ActionClear, &QAction::triggered, this, &TPageInputList::Clear);
    connect(ActionMoveUp, &QAction::triggered, this, [this] { ActionMoveExecute(-1); });
    connect(ActionMoveDown, &QAction::triggered, this, [this] { ActionMoveExecute(1); });
    connect(ActionPlay, &QAction::triggered, this, &TPageInputList::ActionPlayExecute);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    for (QAction* action : {ActionAdd, ActionDelete, ActionClear, ActionMoveUp, ActionMoveDown, ActionPlay})
    {
        buttons->addWidget(NewActionButton(action, this));
        if (action == ActionAdd || action == ActionClear || action == ActionMoveDown)
            buttons->addSpacing(10);
    }
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(GridInput, 1);
    layout->addLayout(buttons);

    // The command states follow every change of the rows or the selection.
    const auto update = [this] { ActionListUpdate(); };
    connect(GridInput->model(), &QAbstractItemModel::rowsInserted, this, update);
    connect(GridInput->model(), &QAbstractItemModel::rowsRemoved, this, update);
    connect(GridInput->model(), &QAbstractItemModel::modelReset, this, update);
    connect(GridInput->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    ActionListUpdate();
}

TPageInputList::~TPageInputList()
{
    // The grid's model announces its reset while the base class destroys the grid, when this
    // page is no longer a TPageInputList.
    GridInput->model()->disconnect(this);
    GridInput->selectionModel()->disconnect(this);
}

int TPageInputList::RowCount() const
{
    return GridInput->rowCount();
}

int TPageInputList::SelectedRow() const
{
    const QModelIndexList rows = GridInput->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TPageInputList::Clear()
{
    GridInput->setRowCount(0);
    ActionListUpdate();
}

void TPageInputList::AddFileRow(const QString& fullPath)
{
    const int row = GridInput->rowCount();
    GridInput->insertRow(row);
    GridInput->setItem(row, icName, new QTableWidgetItem(ToQ(ExtractFileName(FromQ(fullPath)))));
    GridInput->setItem(row, icFullPath, new QTableWidgetItem(fullPath));
}

void TPageInputList::ActionListUpdate()
{
    const int r = SelectedRow();
    const int n = RowCount();
    ActionDelete->setEnabled(r >= 0);
    ActionClear->setEnabled(n > 0);
    ActionPlay->setEnabled(r >= 0);
    ActionMoveUp->setEnabled(r >= 1);
    ActionMoveDown->setEnabled(r >= 0 && r < n - 1);
}

void TPageInputList::SelectRow(int row)
{
    if (row < 0 || row >= GridInput->rowCount())
        GridInput->clearSelection();
    else
        GridInput->selectRow(row);
    ActionListUpdate();
}

void TPageInputList::ActionDeleteExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    GridInput->removeRow(row);
    SelectRow(std::min(row, GridInput->rowCount() - 1));
}

void TPageInputList::ActionMoveExecute(int delta)
{
    const int row = SelectedRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= GridInput->rowCount())
        return;
    for (int column = 0; column < GridInput->columnCount(); ++column)
    {
        QTableWidgetItem* a = GridInput->takeItem(row, column);
        QTableWidgetItem* b = GridInput->takeItem(target, column);
        GridInput->setItem(row, column, b);
        GridInput->setItem(target, column, a);
    }
    SelectRow(target);
}

void TPageInputList::ActionPlayExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (const QTableWidgetItem* item = GridInput->item(row, icFullPath))
        ShellOpen(FromQ(item->text()));
}

// ---------------------------------------------------------------------------- output page

TPageOutput::TPageOutput(QWidget* parent)
    : QWidget(parent)
{
    EditOutputDir = new QLineEdit(this);
    ButtonSelectDir = new QPushButton(QStringLiteral("Select..."), this);
    LabelConvertTo = new QLabel(QStringLiteral("Convert to:"), this);
    connect(ButtonSelectDir, &QPushButton::clicked, this, &TPageOutput::ButtonSelectDirClick);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    folderRow->addWidget(EditOutputDir, 1);
    folderRow->addWidget(ButtonSelectDir);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(NewCaption(QStringLiteral("Output directory:"), this));
    layout->addLayout(folderRow);
    layout->addSpacing(12);
    layout->addWidget(LabelConvertTo);
    layout->addStretch(1);
}

void TPageOutput::SetFormatSwitches(const std::array<bool, FormatSwitchCount>& switches)
{
    m_formatSwitches = switches;
}

void TPageOutput::ShowOutputSettings(const TGlobalVars& vars)
{
    EditOutputDir->setText(ToQ(vars.OutputFileDir));
}

void TPageOutput::StoreOutputSettings(TGlobalVars& vars) const
{
    vars.OutputFileDir = IncludeBackslash(FromQ(EditOutputDir->text()));
}

void TPageOutput::ButtonSelectDirClick()
{
    std::string folder = GlobalVars().OutputFileDir;
    if (!BrowseForFolder(window(), folder, QStringLiteral("Please select a folder")))
        return;
    GlobalVars().OutputFileDir = IncludeBackslash(folder);
    EditOutputDir->setText(ToQ(GlobalVars().OutputFileDir));
}

// ---------------------------------------------------------------------------- progress page

TPageProgress::TPageProgress(QWidget* parent)
    : QWidget(parent)
{
    ListViewConverting = new QTreeWidget(this);
    ListViewConverting->setRootIsDecorated(false);
    ListViewConverting->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewConverting->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewConverting->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Duration"), QStringLiteral("Status"),
                                         QStringLiteral("Progress"), QStringLiteral("Path")});
    const int widths[] = {240, 80, 95, 95, 300};
    for (int i = 0; i < 5; ++i)
        ListViewConverting->setColumnWidth(i, widths[i]);

    GroupBoxPostProgress = new QGroupBox(QStringLiteral("Post-Progress Options"), this);
    CheckBoxPlayASound = new QCheckBox(QStringLiteral("&Play a sound when conversion is finished"), GroupBoxPostProgress);
    CheckBoxShutdown =
        new QCheckBox(QStringLiteral("&Shut down the computer after all tasks are finished"), GroupBoxPostProgress);
    auto* options = new QVBoxLayout(GroupBoxPostProgress);
    options->addWidget(CheckBoxPlayASound);
    options->addWidget(CheckBoxShutdown);

    connect(CheckBoxPlayASound, &QCheckBox::clicked, this,
            [](bool checked) { GlobalVars().PlayASoundWhenFinished = checked; });
    connect(CheckBoxShutdown, &QCheckBox::clicked, this,
            [](bool checked) { GlobalVars().ShutDownWhenFinished = checked; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(ListViewConverting, 1);
    layout->addWidget(GroupBoxPostProgress);
}

// ---------------------------------------------------------------------------- summary page

TPageConversionSummary::TPageConversionSummary(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(4);
    const TSummaryBlock block = AddSummaryBlock(this, layout);
    LabelFinishTitle1 = block.Title1;
    LabelFinishTotalFiles = block.TotalFiles;
    LabelFinishSuccessed = block.Succeeded;
    LabelFinishFailed = block.Failed;
    LabelFinishTitle2 = block.Title2;
    LabelOpenFolder = block.OpenFolder;

    MemoErrorLog = new QPlainTextEdit(this);
    MemoErrorLog->setReadOnly(true);
    MemoErrorLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoErrorLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addSpacing(8);
    layout->addWidget(MemoErrorLog, 1);
    layout->addStretch(0);
}
