// Test entry point for tests that need an event loop but no widgets.
#include "QtMainThreadDispatcher.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetTestEnvironmentDefaults();
    QCoreApplication app(argc, argv);
    TQtMainThreadDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}
