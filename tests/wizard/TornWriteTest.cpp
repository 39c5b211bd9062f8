// A child that saves the settings and the log in a loop is killed at random moments: each file
// on disk must then read as one whole version, never a mix, and a half-written ".new" beside the
// settings must never be read in their place.
#include "Settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
constexpr int Rounds = 300;
constexpr long long VersionsPerRound = 1000000; // each child starts at its round's own range

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The version the settings read as; -1 when the text keys disagree.
long long SettingsVersion(const std::string& folder)
{
    TGlobalVars vars;
    vars.SettingsFolder = folder;
    if (!LoadSettings(vars))
        return -1;
    const std::string& marker = vars.LastOpenDir;
    if (marker.rfind("version ", 0) != 0 || vars.OutputFileDir != marker || vars.OutputURLDir != marker
        || vars.ExtractorPath != marker)
        return -1;
    return std::stoll(marker.substr(8));
}

// The version of a saved log; -1 when it is not one whole save.
long long LogVersion(const QString& path)
{
    QString text = QString::fromLatin1(ReadAll(path));
    if (!text.endsWith(QStringLiteral("\r\n")))
        return -1;
    text.chop(2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const QString head = lines.constFirst();
    const qsizetype space = head.indexOf(u' ', 8);
    if (!head.startsWith(QStringLiteral("version ")) || space < 0)
        return -1;
    const long long version = head.mid(8, space - 8).toLongLong();
    if (lines.size() != version % 50 + 1)
        return -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != QStringLiteral("version %1 line %2").arg(version).arg(i))
            return -1;
    }
    return version;
}
} // namespace

TEST(TornWrite, SettingsAndLogReadAsOldOrNewVersion)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string folder = temp.path().toStdString() + "/";
    const QString logPath = temp.filePath(QStringLiteral("log.txt"));
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> delayMs(0, 25);

    long long settingsSeen = -1;
    long long logSeen = -1;
    for (int round = 0; round < Rounds; ++round) {
        QProcess child;
        child.start(QStringLiteral(VX_TORN_WRITE_CHILD),
                    {temp.path(), QString::number(round * VersionsPerRound)});
        ASSERT_TRUE(child.waitForReadyRead(30000)) << "round " << round << ": the child never saved";
        QThread::msleep(static_cast<unsigned long>(delayMs(random)));
        child.kill(); // SIGKILL: no handler, no flush, no clean-up
        ASSERT_TRUE(child.waitForFinished(30000));

        const long long settings = SettingsVersion(folder);
        const long long log = LogVersion(logPath);
        ASSERT_GE(settings, round * VersionsPerRound) << "round " << round << ": settings torn or old";
        ASSERT_GE(log, round * VersionsPerRound) << "round " << round << ": log torn or old";
        ASSERT_GT(settings, settingsSeen);
        ASSERT_GT(log, logSeen);
        settingsSeen = settings;
        logSeen = log;
    }
}
