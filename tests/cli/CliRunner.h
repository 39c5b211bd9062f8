#pragma once
// Runs the built vantorix-cli (from VX_BIN_DIR) as a child process and collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

struct TCliRun
{
    int ExitCode = -1;
    bool Crashed = false; // ended by a signal, did not end in time, or a sanitizer reported
    QString Out;
    QString Err;
};

QString CliProgram();

// Runs to the end (a hang counts as a crash after `limitMs`).
TCliRun RunCli(const QStringList& arguments, int limitMs = 120000);

// A run that the test drives while it goes on: waits for standard-error lines, sends signals.
class TCliProcess
{
public:
    explicit TCliProcess(const QStringList& arguments);
    ~TCliProcess();

    // Waits until a line of standard error contains `text`; false when the program ended first
    // or nothing came within `limitMs`.
    bool WaitForErrLine(const QString& text, int limitMs = 120000);
    void Signal(int signal);
    TCliRun Finish(int limitMs = 120000);

private:
    std::unique_ptr<QProcess> m_process;
    QString m_err;
};
