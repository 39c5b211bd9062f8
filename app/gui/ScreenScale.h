#pragma once
// The program's scale on a screen too small for its fixed-size main window. Qt scales every window
// by the desktop's factor (or QT_SCALE_FACTOR); the skinned window has one size in logical pixels,
// so at 2x on a 1920x1080 screen it would be taller than the screen and lose its bottom row. The
// program then runs at the largest quarter step that fits, never below 1x: a little smaller, but
// whole. Qt reads its factor only while the application object is made, so that object is made a
// second time; no window exists yet at that point. Main thread only.

#include <QApplication>
#include <QSize>
#include <memory>

// The largest scale not above `scale`, in steps of 0.25 and not below 1, at which a window of
// `window` logical pixels fits into `available` device pixels; `scale` itself when the window fits
// there or `scale` is at most 1.
qreal FittingScale(QSize window, QSize available, qreal scale);

// The application object, made once more at FittingScale when a frameless window of `window`
// logical pixels would not fit the primary screen's available area. The lowered QT_SCALE_FACTOR is
// set only while the object is made, so programs started later do not inherit it.
std::unique_ptr<QApplication> MakeFittingApplication(int& argc, char** argv, QSize window);
