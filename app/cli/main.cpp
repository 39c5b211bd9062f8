// vantorix-cli: probing and converting media files and downloading videos from the command line,
// with the desktop program's catalogue, option builder, naming rules, encoder and download run.

#include "CliArgs.h"
#include "CliConvert.h"
#include "CliDownload.h"
#include "CliProbe.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "OpenFileLimit.h"
#include "QtMainThreadDispatcher.h"
#include "TerminalProgress.h"
#include "UtilFuncs.h"

#include <QCoreApplication>

#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
// The FFmpeg libraries hand pictures between their frame threads with C11 atomics that an
// uninstrumented build does not show to ThreadSanitizer; only their own frames are ignored.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavcodec.so\nrace:libavutil.so\nrace:libavformat.so\nrace:libswscale.so\nrace:libx264.so\n";
}
#endif

namespace
{
// The libraries name the object that logs as "[name @ address] "; a person needs only the name.
std::string ReadableEngineLine(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::string names;
    while (line.size() > 1 && line[0] == '[')
    {
        const size_t at = line.find(" @ ");
        const size_t close = line.find("] ");
        if (at == std::string::npos || close == std::string::npos || at > close)
            break;
        names += line.substr(1, at - 1) + ": ";
        line.erase(0, close + 2);
    }
    return names + line;
}

// Engine errors go to standard error as they happen, from whichever thread logs them. The
// logger also passes its always-shown reports (level quiet: final sizes, a task's failure, which
// reaches its result line anyway) and the verbose stream mapping; a script wants neither.
void SetUpEngineLog(TFFLogger& logger, TTerminal& terminal)
{
    logger.SetLogLevel(llError);
    logger.SetTriggerEventInMainThread(false);
    logger.SetOnLog([&terminal](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level < llPanic || level > llError)
            return;
        terminal.Err("engine: " + ReadableEngineLine(message));
    });
}

int RunEngineCommand(const TCliArguments& arguments, TTerminal& terminal)
{
    TFFLogger logger;
    SetUpEngineLog(logger, terminal);
    // The same library folder as the desktop program: "lib" beside the executable.
    if (!LibrariesLoaded() && !LoadLibraries(ProgramFolder() + "lib"))
    {
        terminal.Err("vantorix-cli: " + LastLoadError());
        return ceFailed;
    }
    return arguments.Command == TCliCommand::Probe ? RunProbe(arguments.Files, arguments.Json, terminal)
                                                   : RunConvert(arguments, terminal);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const TCliParseResult parsed = ParseCommandLine(args);
    TTerminal terminal;
    if (!parsed.Ok)
    {
        terminal.Err("vantorix-cli: " + parsed.Error);
        terminal.Err("Try 'vantorix-cli --help'.");
        return ceUsage;
    }
    RaiseOpenFileLimit();
    switch (parsed.Arguments.Command)
    {
    case TCliCommand::Help:
        terminal.Out(CliHelpText());
        return ceSuccess;
    case TCliCommand::Version:
        terminal.Out(CliVersionText());
        return ceSuccess;
    case TCliCommand::Formats:
        terminal.Out(CliFormatsText());
        return ceSuccess;
    case TCliCommand::Probe:
    case TCliCommand::Convert:
    case TCliCommand::Download:
        break;
    }

    QCoreApplication app(argc, argv);
    TQtMainThreadDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    // Downloading needs no engine libraries.
    const int result = parsed.Arguments.Command == TCliCommand::Download ? RunDownload(parsed.Arguments, terminal)
                                                                        : RunEngineCommand(parsed.Arguments, terminal);
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}
