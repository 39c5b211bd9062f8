#include "PagesConvert.h"

#include "FormPictures.h"
#include "InputFileList.h"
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
#include <QMenu>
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
    GridInput = new TInputFileList(this);
    GridInput->SetAudioIcon(FormPicture(QStringLiteral("audioicon")).toImage());

    ActionAdd = NewAction(this, QStringLiteral("&Add Video..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionDelete = NewAction(this, QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    ActionClear = NewAction(this, QStringLiteral("&Clear"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    ActionMoveUp = NewAction(this, QStringLiteral("&Move Up"));
    ActionMoveDown = NewAction(this, QStringLiteral("M&ove Down"));
    ActionPlay = NewAction(this, QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));

    connect(ActionAdd, &QAction::triggered, GridInput, &TInputFileList::ExecuteAddDialog);
    connect(ActionDelete, &QAction::triggered, GridInput, &TInputFileList::DeleteSelected);
    connect(ActionClear, &QAction::triggered, GridInput, &TInputFileList::Clear);
    connect(ActionMoveUp, &QAction::triggered, GridInput, [this] { GridInput->MoveSelected(-1); });
    connect(ActionMoveDown, &QAction::triggered, GridInput, [this] { GridInput->MoveSelected(1); });
    connect(ActionPlay, &QAction::triggered, GridInput, &TInputFileList::PlaySelected);

    PopupMenuNextGrid = new QMenu(this);
    PopupMenuNextGrid->addActions({ActionAdd, ActionDelete, ActionClear});
    PopupMenuNextGrid->addSeparator();
    PopupMenuNextGrid->addActions({ActionMoveUp, ActionMoveDown});
    PopupMenuNextGrid->addSeparator();
    PopupMenuNextGrid->addAction(ActionPlay);
    GridInput->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridInput, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuNextGrid->popup(GridInput->viewport()->mapToGlobal(pos)); });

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
    connect(GridInput, &TInputFileList::ListChanged, this, &TPageInputList::ActionListUpdate);
    ActionListUpdate();
}

int TPageInputList::RowCount() const
{
    return GridInput->RowCount();
}

int TPageInputList::SelectedRow() const
{
    return GridInput->SelectedRow();
}

void TPageInputList::Clear()
{
    GridInput->Clear();
    ActionListUpdate();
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

// ---------------------------------------------------------------------------- output page

TPageOutput::TPageOutput(QWidget* parent)
    : TOutputPage(GlobalVars(), parent)
{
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
