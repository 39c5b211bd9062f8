/*
 * Builds the controls of the wizard's conversion pages and the small behaviour each keeps for
 * itself. The input page routes its six list commands through QActions. Each action is shared by a
 * button, a shortcut and the context menu, and the page recomputes their enabled states from the
 * selected row and the row count whenever the list reports a change. The progress page sizes its
 * list columns from the texts they show, and on every resize it gives the name column what the
 * other visible columns leave. The output and summary pages add little beyond their layout; other
 * code fills their labels and reads their fields.
 */
#include "PagesConvert.h"

#include "FormPictures.h"
#include "InputFileList.h"
#include "PageWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace
{
// Creates an action owned by `owner` and added to it. Adding it to the widget is what lets the
// shortcut take effect at all. The shortcut fires only while `owner` or one of its children has
// the focus, so the same keys on another page do nothing here.
QAction* NewAction(QWidget* owner, const QString& caption, const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, owner);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

// Wide enough for each text in a cell or the header of `list`.
int ColumnWidthFor(const QTreeWidget* list, const QStringList& texts)
{
    // Leaves room for the header margin on both sides plus 8 pixels of slack. For example, with a
    // margin of 4, a text 60 pixels wide asks for 60 + 16 = 76. An empty list of texts gives 0.
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list) + 8;
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, list->fontMetrics().horizontalAdvance(text) + margin);
    return width;
}

QPushButton* NewActionButton(QAction* action, QWidget* parent)
{
    // Makes a push button that mirrors `action`. A click triggers the action, and every change of
    // the action's text or enabled state is copied to the button, so disabling the action greys
    // the button too.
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
    GridInput->setAccessibleName(QStringLiteral("Input files"));
    GridInput->SetAudioIcon(FormPicture(QStringLiteral("audioicon")).toImage());

    ActionAdd = NewAction(this, QStringLiteral("&Add Video..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionDelete = NewAction(this, QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    ActionClear = NewAction(this, QStringLiteral("&Clear"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    ActionMoveUp = NewAction(this, QStringLiteral("&Move Up"));
    ActionMoveDown = NewAction(this, QStringLiteral("M&ove Down"));
    ActionPlay = NewAction(this, QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));

    // Connections run in the order they are made, so the focus call below comes after
    // ExecuteAddDialog has returned.
    connect(ActionAdd, &QAction::triggered, GridInput, &TInputFileList::ExecuteAddDialog);
    // Back from the dialog, the keyboard is on the list (its files, or Tab on to Next).
    connect(ActionAdd, &QAction::triggered, GridInput, [this] { GridInput->setFocus(Qt::OtherFocusReason); });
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
    // With a custom policy the list only emits customContextMenuRequested. Its position is in
    // viewport coordinates, hence the mapping from the viewport rather than from the list.
    GridInput->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridInput, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuNextGrid->popup(GridInput->viewport()->mapToGlobal(pos)); });

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    // A gap of 10 pixels follows Add, Clear and Move Down. This splits the buttons into the groups
    // Add; Delete and Clear; Move Up and Move Down; Play.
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
    // Refreshes the commands at once so they match the emptied list. With no rows and no
    // selection, Delete, Clear, Play and both moves are all off.
    ActionListUpdate();
}

void TPageInputList::ActionListUpdate()
{
    // Worked case: with 3 rows and the last selected (r = 2), Delete, Clear, Play and Move Up are
    // enabled but Move Down is not, since 2 < 3 - 1 fails. With no selection (r = -1), only Clear
    // can be on, and only when rows exist.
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
    // Rows are flat and selected as a whole, and the cells are read-only. The name and path
    // columns get fixed starting widths; the name width is reset on each resize.
    ListViewConverting = new QTreeWidget(this);
    ListViewConverting->setObjectName(QStringLiteral("ListViewConverting"));
    ListViewConverting->setAccessibleName(QStringLiteral("Conversion list"));
    ListViewConverting->setRootIsDecorated(false);
    ListViewConverting->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewConverting->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewConverting->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Duration"), QStringLiteral("Status"),
                                         QStringLiteral("Progress"), QStringLiteral("Path")});
    ListViewConverting->setColumnWidth(lcName, 240);
    ListViewConverting->setColumnWidth(lcPath, 300);
    // The other columns take the widest text they show, in either mode, at the font in use.
    const std::array<QStringList, 3> shown = {
        QStringList{QStringLiteral("Duration"), QStringLiteral("00:00:00.000")},
        {QStringLiteral("Status"), QStringLiteral("Width x Height"), QStringLiteral("Converting..."),
         QStringLiteral("Waiting..."), QStringLiteral("Stopping..."), QStringLiteral("9999x9999")},
        {QStringLiteral("Progress"), QStringLiteral("Aspect Ratio"), QStringLiteral("100%"), QStringLiteral("16:10")}};
    // Each column's floor in pixels. The width used is the larger of the floor and the widest
    // text; for example, Duration takes max(80, the measured width of "00:00:00.000" or
    // "Duration").
    const std::array<int, 3> least = {80, 95, 95};
    // i = 0, 1, 2 address lcDuration, lcStatus and lcProgress, which relies on those three enum
    // values being consecutive.
    for (int i = 0; i < 3; ++i)
        ListViewConverting->setColumnWidth(lcDuration + i, std::max(least[i], ColumnWidthFor(ListViewConverting, shown[i])));

    GroupBoxStatus = new QGroupBox(QStringLiteral("Status"), this);
    GroupBoxStatus->setObjectName(QStringLiteral("GroupBoxStatus"));
    auto* grid = new QGridLayout(GroupBoxStatus);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Adds one caption/value row and returns the value so the caller can keep it. The caption goes
    // in column 0 and the value spans columns 1 and 2; a new plain label is made when no value is
    // given. Each call moves `row` on by one, so the rows appear in call order.
    const auto addValue = [&](QLabel* caption, const QString& name, QLabel* value = nullptr) {
        caption->setParent(GroupBoxStatus);
        grid->addWidget(caption, row, 0);
        if (!value)
            value = new QLabel(GroupBoxStatus);
        value->setObjectName(name);
        grid->addWidget(value, row++, 1, 1, 2);
        return value;
    };
    LabelCurrentFileTitle = new QLabel(QStringLiteral("Current file:"));
    LabelCurrentFileTitle->setObjectName(QStringLiteral("LabelCurrentFileTitle"));
    // A long path is shortened in the middle on screen; the label's text stays the whole path.
    LabelCurrentFile = addValue(LabelCurrentFileTitle, QStringLiteral("LabelCurrentFile"),
                                NewAddressLabel(QStringLiteral("..."), GroupBoxStatus));
    LabelEstimated = addValue(new QLabel(QStringLiteral("Estimated overall time:")), QStringLiteral("LabelEstimated"));
    LabelElapsed = addValue(new QLabel(QStringLiteral("Elapsed time:")), QStringLiteral("LabelElapsed"));
    LabelTimeLeft = addValue(new QLabel(QStringLiteral("Time left:")), QStringLiteral("LabelTimeLeft"));
    // The progress row is laid out by hand, with the bar in column 1 and the percentage in column
    // 2. It is the one row that uses the third column separately.
    auto* progressCaption = new QLabel(QStringLiteral("Overall Progress:"), GroupBoxStatus);
    grid->addWidget(progressCaption, row, 0);
    ProgressBar = new QProgressBar(GroupBoxStatus);
    progressCaption->setBuddy(ProgressBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    grid->addWidget(ProgressBar, row, 1);
    LabelProgress = new QLabel(QStringLiteral("0%"), GroupBoxStatus);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", so the bar keeps its length while the number grows.
    LabelProgress->setMinimumWidth(LabelProgress->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    grid->addWidget(LabelProgress, row, 2);
    // Only column 1 stretches, so extra width goes to the values and the bar.
    grid->setColumnStretch(1, 1);
    // Placeholders until the conversion reports its first values.
    for (QLabel* label : {LabelCurrentFile, LabelEstimated, LabelElapsed, LabelTimeLeft})
        label->setText(QStringLiteral("..."));

    GroupBoxPostProgress = new QGroupBox(QStringLiteral("Post-Progress Options"), this);
    GroupBoxPostProgress->setObjectName(QStringLiteral("GroupBoxPostProgress"));
    CheckBoxPlayASound = new QCheckBox(QStringLiteral("&Play a sound when conversion is finished"), GroupBoxPostProgress);
    CheckBoxPlayASound->setObjectName(QStringLiteral("CheckBoxPlayASound"));
    CheckBoxShutdown =
        new QCheckBox(QStringLiteral("&Shut down the computer after all tasks are finished"), GroupBoxPostProgress);
    CheckBoxShutdown->setObjectName(QStringLiteral("CheckBoxShutdown"));
    auto* options = new QVBoxLayout(GroupBoxPostProgress);
    options->addWidget(CheckBoxPlayASound);
    options->addWidget(CheckBoxShutdown);

    // clicked fires on a user's click but not on setChecked, so code that sets the boxes leaves
    // the global flags alone. A click writes the new state straight to the program-wide settings.
    connect(CheckBoxPlayASound, &QCheckBox::clicked, this,
            [](bool checked) { GlobalVars().PlayASoundWhenFinished = checked; });
    connect(CheckBoxShutdown, &QCheckBox::clicked, this,
            [](bool checked) { GlobalVars().ShutDownWhenFinished = checked; });

    CheckBoxPreview = new QCheckBox(QStringLiteral("Preview"), this);
    CheckBoxPreview->setObjectName(QStringLiteral("CheckBoxPreview"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(GroupBoxPostProgress, 1);
    bottom->addWidget(CheckBoxPreview, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(ListViewConverting, 1);
    layout->addWidget(GroupBoxStatus);
    layout->addLayout(bottom);
}

// The name column gives way, so that name, duration, status and progress show without scrolling;
// the path follows beyond.
void TPageProgress::resizeEvent(QResizeEvent* event)
{
    // Worked case: widths of 80, 95 and 95 sum to 270, so a viewport 509 pixels wide leaves 239
    // for the name. A 300-pixel viewport would leave 30, which is raised to MinNameWidth (120),
    // and the list then scrolls sideways.
    QWidget::resizeEvent(event);
    int others = 0;
    for (int column = lcDuration; column <= lcProgress; ++column)
        others += ListViewConverting->columnWidth(column);
    ListViewConverting->setColumnWidth(lcName, std::max(MinNameWidth, ListViewConverting->viewport()->width() - others));
}

// ---------------------------------------------------------------------------- summary page

TPageConversionSummary::TPageConversionSummary(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(4);
    // The shared block brings the heading, counters, closing line and link. Its labels are copied
    // into this page's own fields so the conversion code can reach them.
    const TSummaryBlock block = AddSummaryBlock(this, layout);
    LabelFinishTitle1 = block.Title1;
    LabelFinishTotalFiles = block.TotalFiles;
    LabelFinishSuccessed = block.Succeeded;
    LabelFinishFailed = block.Failed;
    LabelFinishTitle2 = block.Title2;
    LabelOpenFolder = block.OpenFolder;
    LabelFinishTotalFiles->setObjectName(QStringLiteral("LabelFinishTotalFiles"));
    LabelFinishSuccessed->setObjectName(QStringLiteral("LabelFinishSuccessed"));
    LabelFinishFailed->setObjectName(QStringLiteral("LabelFinishFailed"));

    // The log is read-only and not wrapped, so each error stays on one line and long ones scroll
    // sideways. The vertical scroll bar is always shown.
    MemoErrorLog = new QPlainTextEdit(this);
    MemoErrorLog->setObjectName(QStringLiteral("MemoErrorLog"));
    MemoErrorLog->setAccessibleName(QStringLiteral("Errors"));
    MemoErrorLog->setReadOnly(true);
    MemoErrorLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoErrorLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addSpacing(8);
    layout->addWidget(MemoErrorLog, 1);
    layout->addStretch(0);
}
