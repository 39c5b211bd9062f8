// Saves the settings file and the log window's text in a loop until it is killed, for the torn
// write test. Every save of version N writes "version N" into each text key of the settings and
// N % 50 + 1 log lines "version N line I". Prints "saving" once the first round is on disk.
// Usage: torn_write_child FOLDER FIRST_VERSION
#include "Log.h"
#include "Settings.h"
#include "UtilFuncs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <string>

namespace
{
void SaveVersion(TFormLog& log, TGlobalVars& vars, long long version)
{
    const std::string marker = "version " + std::to_string(version);
    vars.LastOpenDir = vars.OutputFileDir = vars.OutputURLDir = vars.ExtractorPath = marker;
    if (!SaveSettings(vars))
        std::exit(2);
    log.MemoLog->clear();
    for (long long line = 0; line <= version % 50; ++line)
        log.AppendLine(QString::fromStdString(marker + " line " + std::to_string(line)));
    if (!log.SaveToFile(QString::fromStdString(vars.SettingsFolder + "log.txt")))
        std::exit(3);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TGlobalVars& vars = GlobalVars();
    SetFirstRunDefaults(vars);
    vars.SettingsFolder = IncludeBackslash(argv[1]);
    TFormLog log;
    long long version = std::stoll(argv[2]);
    SaveVersion(log, vars, version);
    std::puts("saving");
    std::fflush(stdout);
    for (;;)
        SaveVersion(log, vars, ++version);
}
