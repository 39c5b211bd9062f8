// Focus frames on the windows the program shows besides its main window (offscreen).
#include "FocusFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(FocusFrames, EveryShownWindowGetsOneFrameThatFollowsItsFocus)
{
    InstallFocusFrames(*qApp);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    QAbstractButton* no = box.button(QMessageBox::No);
    no->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QList<TFocusFrame*> frames = box.findChildren<TFocusFrame*>();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0]->Target(), no);
    EXPECT_TRUE(frames[0]->isVisible());
    EXPECT_EQ(frames[0]->geometry(), no->geometry());

    // A window that made its own frame is left with it.
    QWidget window;
    new TFocusFrame(&window);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.findChildren<TFocusFrame*>().size(), 1);
}
