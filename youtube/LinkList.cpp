/*
 * Shows the video links to download and keeps the Paste, Remove and Empty actions, with a context
 * menu whose entries mirror them. Each change of rows or selection, and each clipboard report
 * through ActionListURLUpdate, runs UpdateActions, which recomputes the three enabled states; menu
 * entries follow through each action's changed signal. Pasting splits the clipboard text into
 * links and adds them in order. The user is asked about each link that is not a service link or is
 * already listed. A double click opens the current link with the desktop's handler.
 */
#include "LinkList.h"

#include "ServiceLinks.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace
{
// A menu entry that runs `source` and follows its enabled state.
QAction* NewMenuItem(QMenu* menu, QAction* source, const QString& caption)
{
    // Both connections use the item as sender or context, so they end when the menu entry is
    // deleted. The action's handler stays the single place where the work is done.
    QAction* item = menu->addAction(caption);
    item->setEnabled(source->isEnabled());
    QObject::connect(item, &QAction::triggered, source, &QAction::trigger);
    QObject::connect(source, &QAction::changed, item,
                     [item, source] { item->setEnabled(source->isEnabled()); });
    return item;
}
} // namespace

TLinkList::TLinkList(QWidget* parent)
    : QListWidget(parent)
{
    // Remove acts on the first selected row, and single selection keeps that row the only one.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selected link stays marked while the user works with the page's buttons.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // The actions must exist before the menu copies them and before UpdateActions reads their
    // states.
    CreateActions();
    CreatePopupMenu();
    // Inserted, removed or reset rows change whether Empty applies. The selection change below
    // decides Remove.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TLinkList::UpdateActions);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &TLinkList::UpdateActions);
    connect(model(), &QAbstractItemModel::modelReset, this, &TLinkList::UpdateActions);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TLinkList::UpdateActions);
    UpdateActions();
}

TLinkList::~TLinkList()
{
    // The base class empties the model after this part is gone: its signals must not arrive here.
    model()->disconnect(this);
    selectionModel()->disconnect(this);
}

void TLinkList::CreateActions()
{
    ActionURLPaste = new QAction(QStringLiteral("&Paste"), this);
    ActionURLRemove = new QAction(QStringLiteral("&Remove"), this);
    ActionURLEmpty = new QAction(QStringLiteral("&Empty"), this);
    connect(ActionURLPaste, &QAction::triggered, this, &TLinkList::ActionURLPasteExecute);
    connect(ActionURLRemove, &QAction::triggered, this, &TLinkList::ActionURLRemoveExecute);
    connect(ActionURLEmpty, &QAction::triggered, this, &TLinkList::ActionURLEmptyExecute);
}

void TLinkList::CreatePopupMenu()
{
    PopupMenuListViewURL = new QMenu(this);
    MenuPaste = NewMenuItem(PopupMenuListViewURL, ActionURLPaste, QStringLiteral("&Paste"));
    // The shortcut sits on the menu entry rather than on the action. With WidgetShortcut it fires
    // only while the list has focus.
    MenuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    MenuPaste->setShortcutContext(Qt::WidgetShortcut);
    addAction(MenuPaste); // Ctrl+V works in the list without the menu open
    MenuDelete = NewMenuItem(PopupMenuListViewURL, ActionURLRemove, QStringLiteral("&Remove"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuListViewURL->popup(viewport()->mapToGlobal(pos)); });
}

void TLinkList::ActionListURLUpdate(bool clipboardHasNoText)
{
    // The flag is stored so that the UpdateActions calls coming from row and selection changes
    // keep Paste as last reported.
    m_clipboardHasNoText = clipboardHasNoText;
    UpdateActions();
}

void TLinkList::UpdateActions()
{
    ActionURLPaste->setEnabled(!m_clipboardHasNoText);
    ActionURLRemove->setEnabled(selectionModel()->hasSelection());
    ActionURLEmpty->setEnabled(count() > 0);
}

void TLinkList::ActionURLPasteExecute()
{
    // The clipboard is read again at paste time. Without text, nothing changes.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    // OK on a notice skips only that link, while Cancel stops the rest. For three links where the
    // second is already listed, OK adds the first and the third; Cancel adds only the first.
    for (const std::string& item : SplitPastedLinks(FromQ(data->text())))
        if (!AddLink(ToQ(item)))
            return;
}

bool TLinkList::AddLink(const QString& link)
{
    // The accepted host comes from the global settings, not from the list.
    if (!IsVideoServiceLink(FromQ(link), GlobalVars().VideoServiceHost))
        return AskToGoOn(link, QStringLiteral("This is not a YouTube video link."));
    if (Listed(link))
        return AskToGoOn(link, QStringLiteral("This video is already in the download list."));
    addItem(link);
    return true;
}

// Exact text only: the path and query of a link are case-sensitive, so another spelling may be
// another video.
bool TLinkList::Listed(const QString& link) const
{
    // Each pasted link is compared against every row, so n links pasted into m rows make up to n×m
    // comparisons.
    for (int row = 0; row < count(); ++row)
        if (item(row)->text() == link)
            return true;
    return false;
}

// Any answer other than Ok, closing the dialog included, counts as a request to stop.
bool TLinkList::AskToGoOn(const QString& link, const QString& notice)
{
    // A label breaks lines at LF only; the blank line between the link and the notice is what counts.
    return ShowMessageDialog(link + u"\n\n" + notice, ToQ(ApplicationTitle()), TDialogType::Information, {},
                             QMessageBox::Ok | QMessageBox::Cancel, window())
           == QMessageBox::Ok;
}

void TLinkList::ActionURLRemoveExecute()
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // With single selection, selectedRows holds at most one row.
    const int row = selected.first().row();
    delete takeItem(row);
    if (count() > 0)
    {
        // Removing row 2 of 5 leaves 4 rows and selects the new row 2. Removing row 4 of 5 selects
        // row 3, the new last row.
        QListWidgetItem* next = item(std::min(row, count() - 1));
        setCurrentItem(next);
        scrollToItem(next);
    }
    // Focus returns to the list so that the widget-scoped Ctrl+V works again without a click.
    setFocus();
}

void TLinkList::ActionURLEmptyExecute()
{
    clear(); // one reset of the model: the view repaints once
}

void TLinkList::ListViewInputURLDblClick()
{
    // Both a selection and a current item are needed. With nothing selected, nothing opens.
    if (selectionModel()->hasSelection() && currentItem())
        ShellOpen(FromQ(currentItem()->text()));
}

void TLinkList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler runs first, so the clicked row is current before its link is opened.
    QListWidget::mouseDoubleClickEvent(event);
    ListViewInputURLDblClick();
}
