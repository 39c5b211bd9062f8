/*
 * Saves and restores a window's position and maximised state through ReadPlacement and
 * WritePlacement, always in frame coordinates. Restoring clamps the read values to the primary
 * screen when one exists. It applies only the position and the maximised flag, never the size.
 */
#include "Placement.h"

#include "Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace
{

// Position of the frame's top-left corner (what move() takes) and the size of the frame.
TPlacement CurrentPlacement(const QWidget* window)
{
    // Frame geometry matches what move() takes, so saving and then restoring puts the window back
    // in the same spot.
    const QRect frame = window->frameGeometry();
    TPlacement placement;
    placement.X = frame.x();
    placement.Y = frame.y();
    placement.Width = frame.width();
    placement.Height = frame.height();
    placement.Maximized = window->isMaximized();
    return placement;
}

QSize PrimaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen an invalid size is returned, which skips clamping.
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

void RestorePlacement(const std::string& section, QWidget* window, const std::string& fileName,
                      const TGlobalVars& vars)
{
    // Reading starts from the window's current placement.
    TPlacement placement = ReadPlacement(section, CurrentPlacement(window), fileName, vars);
    const QSize screen = PrimaryScreenSize();
    if (screen.isValid())
        placement = ClampPlacement(placement, screen.width(), screen.height());

    // Only X and Y are applied; the stored Width and Height are not.
    if (placement.Maximized) {
        window->move(placement.X, placement.Y);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    } else {
        // Leave the maximised state first, so the move applies to the normal geometry.
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        window->move(placement.X, placement.Y);
    }
}

bool SavePlacement(const std::string& section, const QWidget* window, const std::string& fileName,
                   const TGlobalVars& vars)
{
    return WritePlacement(section, CurrentPlacement(window), fileName, vars);
}
