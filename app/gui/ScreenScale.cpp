/*
 * Works out whether the frameless main window fits the primary screen at that screen's pixel
 * ratio, and if it does not, makes the application object again under a lowered QT_SCALE_FACTOR.
 * FittingScale is pure arithmetic, and MakeFittingApplication must run before any window exists.
 */
#include "ScreenScale.h"

#include <QScreen>
#include <cmath>
#include <vector>

namespace
{
constexpr qreal ScaleStep = 0.25;
constexpr char ScaleFactorVariable[] = "QT_SCALE_FACTOR";

qreal GlobalScaleFactor()
{
    bool ok = false;
    const qreal factor = qEnvironmentVariable(ScaleFactorVariable).toDouble(&ok);
    // An unset, unparsable or non-positive value counts as 1, so a factor the user already set is
    // scaled rather than replaced.
    return ok && factor > 0 ? factor : 1.0;
}
} // namespace

qreal FittingScale(QSize window, QSize available, qreal scale)
{
    if (scale <= 1.0 || window.isEmpty())
        return scale;
    const qreal largest = std::min(qreal(available.width()) / window.width(), qreal(available.height()) / window.height());
    if (largest >= scale)
        return scale;
    return std::max(1.0, std::floor(largest / ScaleStep) * ScaleStep);
}

std::unique_ptr<QApplication> MakeFittingApplication(int& argc, char** argv, QSize window)
{
    // QApplication takes its own options out of argv; the second object gets them again.
    const std::vector<char*> arguments(argv, argv + argc + 1);
    const int argumentCount = argc;
    auto app = std::make_unique<QApplication>(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return app;
    const qreal scale = screen->devicePixelRatio();
    const QSize available = (QSizeF(screen->availableGeometry().size()) * scale).toSize();
    const qreal fitting = FittingScale(window, available, scale);
    if (fitting >= scale)
        return app;

    const bool wasSet = qEnvironmentVariableIsSet(ScaleFactorVariable);
    const QByteArray previous = qgetenv(ScaleFactorVariable);
    const qreal factor = GlobalScaleFactor() * fitting / scale;
    // Qt allows only one application object at a time, so the first one is destroyed before the
    // second is made.
    app.reset();
    qputenv(ScaleFactorVariable, QByteArray::number(factor, 'g', 6));
    // Puts back the saved argv, its terminating null included, because the first object took its
    // own options out.
    std::copy(arguments.begin(), arguments.end(), argv);
    argc = argumentCount;
    app = std::make_unique<QApplication>(argc, argv);
    if (wasSet)
        qputenv(ScaleFactorVariable, previous);
    else
        qunsetenv(ScaleFactorVariable);
    return app;
}
