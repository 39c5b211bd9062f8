#pragma once
// The link list of the download mode: the video links to download, in the order they were pasted,
// with its commands (Paste, Remove, Empty), its context menu and the double-click that opens a
// link in the browser. Main thread only.

#include <QListWidget>

class QAction;
class QMenu;

class TLinkList : public QListWidget
{
    Q_OBJECT
public:
    explicit TLinkList(QWidget* parent = nullptr);
    ~TLinkList() override;

    // Enabled states: Paste when the clipboard offers text, Remove with a selected row, Empty
    // with any row. The clipboard flag is kept for the updates that row and selection changes
    // trigger on their own.
    void ActionListURLUpdate(bool clipboardHasNoText);

    // Adds the links of the clipboard's text; stops at the first notice answered with Cancel.
    void ActionURLPasteExecute();
    // Deletes the selected row and selects the one that took its place (or the new last one).
    void ActionURLRemoveExecute();
    void ActionURLEmptyExecute();
    // Opens the focused row's link with the desktop's default handler.
    void ListViewInputURLDblClick();

    QAction* ActionURLPaste = nullptr;
    QAction* ActionURLRemove = nullptr;
    QAction* ActionURLEmpty = nullptr;
    QMenu* PopupMenuListViewURL = nullptr;
    QAction* MenuPaste = nullptr;
    QAction* MenuDelete = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateActions();
    void CreatePopupMenu();
    void UpdateActions();
    // False when the user stopped the paste.
    bool AddLink(const QString& link);
    bool Listed(const QString& link) const;
    bool AskToGoOn(const QString& link, const QString& notice);

    bool m_clipboardHasNoText = true;
};
