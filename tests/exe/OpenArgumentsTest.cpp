// The files the desktop program is started with: paths taken in order and made absolute, and any
// option refused by the real executable with its usage line, before it opens a window.

#include "OpenArguments.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

TEST(OpenArguments, NoArgumentsOpenNothing)
{
    const auto files = FilesToOpen({}, "/home/user");
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(files->empty());
}

TEST(OpenArguments, PathsKeepTheirOrderAndRelativeOnesBecomeAbsolute)
{
    const auto files = FilesToOpen({"clip.avi", "/media/Song one.mp3", "./sub/../Talk.wav"}, "/home/user");
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, (std::vector<std::string>{"/home/user/clip.avi", "/media/Song one.mp3", "/home/user/Talk.wav"}));
}

TEST(OpenArguments, AnyOptionIsRefused)
{
    for (const std::string option : {"-x", "--help", "--", "-", "-platform"})
        EXPECT_FALSE(FilesToOpen({"clip.avi", option}, "/home/user").has_value()) << option;
}

// Without a display and without Qt's offscreen platform: a window would abort the program, so
// the refusal must come first.
TEST(OpenArguments, TheProgramRefusesAnOptionWithOneUsageLine)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("VX_BIN_DIR") + QStringLiteral("/vantorix"),
                  {QStringLiteral("clip.avi"), QStringLiteral("-x")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_EQ(program.readAllStandardError(), QByteArray("Usage: vantorix [FILE]...\n"));
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}
