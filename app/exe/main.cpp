// The program's entry point: edition, icon, log window, main window, event loop.

#include "Editions.h"
#include "FocusFrame.h"
#include "FormPictures.h"
#include "HttpLibrary.h"
#include "Log.h"
#include "Main.h"
#include "OpenArguments.h"
#include "OpenFileLimit.h"
#include "PreviewWindow.h"
#include "QtMainThreadDispatcher.h"
#include "ScreenScale.h"
#include "SkinLayout.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QApplication>
#include <QImageReader>
#include <QSocketNotifier>
#include <QFont>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace
{
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop, which closes the window properly.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM (session logout, system shutdown) and SIGINT close the main window like its close
// button, so running work is stopped and the settings are written.
void CloseOnTerminationSignals(QWidget* mainWindow)
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        mainWindow->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The main window's size: its skin picture, or the skin's designed size without one.
QSize MainWindowSize()
{
    const TEditionLayout layout = ReadEditionLayout(EditionFilePath());
    const QSize picture = QImageReader(ToQ(ResourceFolder(layout.Res) + "main.bmp")).size();
    return picture.isValid() ? picture : SkinLayoutFor(layout.Skin).WindowSize;
}
} // namespace

int main(int argc, char** argv)
{
    // Checked before Qt sees the arguments: a refused command line needs no display.
    std::error_code ec;
    const std::optional<std::vector<std::string>> files =
        FilesToOpen(std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path(ec).string());
    if (!files)
    {
        std::fputs(OpenArgumentsUsage, stderr);
        return 2;
    }

    RaiseOpenFileLimit();
    // libcurl's global set-up must happen before any thread starts.
    InitHttpLibrary();
    // On a screen too small for the window at the desktop's scale, a lower scale that fits.
    const std::unique_ptr<QApplication> app = MakeFittingApplication(argc, argv, MainWindowSize());
    InstallFocusFrames(*app);
    // Wayland compositors match the window to its desktop entry (name and icon) through this.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.vantorix.Vantorix"));
    // One consistent face everywhere; the system default stands in when DejaVu is missing.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    app->setFont(font);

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
        SetPreviewerFactory(PreviewWindowFactory(&formMain));
        formMain.show();
        CloseOnTerminationSignals(&formMain);
        // Queued after the window's own after-show step, so the files are added in the event loop.
        if (!files->empty())
            QMetaObject::invokeMethod(&formMain, [&formMain, &files] { formMain.OpenFiles(*files); },
                                      Qt::QueuedConnection);
        result = app->exec();
    }

    ShutdownHttpLibrary(2000);
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}
