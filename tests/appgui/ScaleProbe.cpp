// Started by ScreenScaleTest under a given screen and scale: makes the application the way the
// program does, shows a window shaped by a resource folder's main.bmp with a bottom button, and
// prints what the screen and the loaded pictures look like, one "key value..." per line.
// Usage: vx_scale_probe <resource folder>
#include "ScreenPictures.h"
#include "ScreenScale.h"
#include "SkinWidgets.h"

#include <QDir>
#include <QImageReader>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace
{
void Print(const char* key, const QPixmap& picture)
{
    std::printf("%s %g %d %d %g %g\n", key, picture.devicePixelRatio(), picture.width(), picture.height(),
                picture.deviceIndependentSize().width(), picture.deviceIndependentSize().height());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString bitmap = QDir(folder).filePath(QStringLiteral("main.bmp"));
    const std::unique_ptr<QApplication> app = MakeFittingApplication(argc, argv, QImageReader(bitmap).size());

    QWidget window;
    const QPixmap background = ApplyWindowShape(&window, bitmap);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    window.move(available.center() - window.rect().center());
    window.show();
    QCoreApplication::processEvents();

    std::printf("ratio %g\n", screen->devicePixelRatio());
    std::printf("fits %d\n", available.contains(window.frameGeometry()) ? 1 : 0);
    Print("background", background);
    // What TImageButton::LoadPictures loads for this window.
    Print("button", LoadScreenPicture(QDir(folder).filePath(QStringLiteral("bottom_1.bmp")), window.devicePixelRatioF()));
    // Programs started from here must see the variable as it was.
    std::printf("scale-factor %s\n", qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").data() : "unset");
    return 0;
}
