/*
 * Starts the vantorix-cli program as a child QProcess and gathers its exit code and output. A
 * TCliProcess owns the child: the constructor starts it, WaitForErrLine and Signal act on it while
 * it runs, and Finish waits and collects. RunCli is just construction followed by Finish. Standard
 * error read while waiting is kept in m_err, because readAllStandardError hands each byte out only
 * once, and Finish puts it before what it reads last.
 */
#include "CliRunner.h"

#include <QDeadlineTimer>

#include <signal.h>

QString CliProgram()
{
    return qEnvironmentVariable("VX_BIN_DIR") + QStringLiteral("/vantorix-cli");
}

TCliRun RunCli(const QStringList& arguments, int limitMs)
{
    TCliProcess process(arguments);
    return process.Finish(limitMs);
}

TCliProcess::TCliProcess(const QStringList& arguments) : m_process(std::make_unique<QProcess>())
{
    m_process->start(CliProgram(), arguments);
    m_process->waitForStarted();
}

TCliProcess::~TCliProcess()
{
    if (m_process->state() != QProcess::NotRunning)
    {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool TCliProcess::WaitForErrLine(const QString& text, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired())
    {
        m_err += QString::fromUtf8(m_process->readAllStandardError());
        for (const QString& line : m_err.split(QLatin1Char('\n')))
            if (line.contains(text))
                return true;
        if (m_process->state() == QProcess::NotRunning)
            return false;
        m_process->waitForReadyRead(100);
    }
    return false;
}

void TCliProcess::Signal(int signal)
{
    ::kill(static_cast<pid_t>(m_process->processId()), signal);
}

TCliRun TCliProcess::Finish(int limitMs)
{
    TCliRun run;
    const bool ended = m_process->waitForFinished(limitMs);
    // A run still going after limitMs counts as a crash; the destructor kills that child later.
    run.Crashed = !ended || m_process->exitStatus() != QProcess::NormalExit;
    run.ExitCode = m_process->exitCode();
    run.Out = QString::fromUtf8(m_process->readAllStandardOutput());
    run.Err = m_err + QString::fromUtf8(m_process->readAllStandardError());
    // In sanitizer builds the child is instrumented too; undefined behaviour only prints.
    for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
        run.Crashed = run.Crashed || run.Err.contains(QLatin1String(report));
    return run;
}
