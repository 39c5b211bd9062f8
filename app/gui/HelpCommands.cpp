/*
 * Opens edition web links and shows the About box, choosing the short or the full box from the
 * running edition's row.
 */
#include "HelpCommands.h"

#include "About.h"
#include "AboutPaid.h"
#include "HelpLinkFuncs.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QWidget>
#include <memory>

void OpenEditionLink(TLinkKind kind)
{
    ShellOpen(LinkAddress(kind, ApplicationTitle()));
}

void ShowAboutBox(QWidget* mainWindow)
{
    const TEditionRow* row = FindEdition(ApplicationTitle());
    std::unique_ptr<QDialog> box;
    // Without an edition row the full box is shown.
    if (row && row->PlainToolsWording)
        box = std::make_unique<TFormAboutPaid>(mainWindow);
    else
        box = std::make_unique<TFormAbout>(mainWindow);

    if (mainWindow) {
        // Example: main frame at (100,100), 1000x800, box 420x300 gives (390,350).
        box->winId(); // a native window knows its frame, where the platform can tell it before showing
        const QRect main = mainWindow->frameGeometry();
        const QSize size = box->frameGeometry().size();
        box->move(main.left() + (main.width() - size.width()) / 2, main.top() + (main.height() - size.height()) / 2);
    }
    // Modal; the unique_ptr destroys the box once exec returns.
    box->exec();
}
