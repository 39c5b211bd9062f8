// Test entry point for widget tests (run with QT_QPA_PLATFORM=offscreen).
#include "QtMainThreadDispatcher.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetTestEnvironmentDefaults();
    // Defaults to the offscreen platform so widget tests need no display, but keeps any platform
    // already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TQtMainThreadDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Unregisters the dispatcher before it and the application are destroyed at scope end.
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}
