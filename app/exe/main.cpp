// The program's entry point: edition, icon, log window, main window, event loop.

#include "Editions.h"
#include "FormPictures.h"
#include "Log.h"
#include "Main.h"
#include "QtMainThreadDispatcher.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One consistent face everywhere; the system default stands in when DejaVu is missing.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    app.setFont(font);

    const std::string title = ReadEditionName(EditionFilePath());
    SetApplicationTitle(title);
    QApplication::setApplicationDisplayName(ToQ(title));
    if (const TEditionRow* row = FindEdition(title))
    {
        const QIcon icon = EditionIcon(QString::fromUtf8(row->IconName));
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }

    TQtMainThreadDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);

    int result = 0;
    {
        TFormLog formLog;
        // Only the main window ends the program.
        formLog.setAttribute(Qt::WA_QuitOnClose, false);
        TFormMain formMain(&formLog, DefaultMainSetup());
        formMain.show();
        result = app.exec();
    }

    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}
