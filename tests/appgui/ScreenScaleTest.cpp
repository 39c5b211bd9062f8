// The program on high-resolution screens: pictures loaded for the screen's ratio, and the main
// window kept within the screen at 1x, 1.5x and 2x (real Qt scaling in a child process).
#include "ScreenPictures.h"
#include "ScreenScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QString BinFile(const QString& name)
{
    // If VX_BIN_DIR is unset, the variable reads as empty and QDir("") means the current
    // directory.
    return QDir(qEnvironmentVariable("VX_BIN_DIR")).filePath(name);
}

// A count of shown pixels tinted towards the window's magenta key colour.
int PinkPixels(const QImage& image)
{
    // Converting first makes qAlpha and the colour channels read as straight, unpremultiplied
    // values whatever the source format.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    int pink = 0;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
        {
            const QRgb p = straight.pixel(x, y);
            // Only pixels with some alpha count, so keyed-out transparent pixels are ignored; the
            // bool adds 0 or 1.
            pink += qAlpha(p) > 0 && qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 100;
        }
    return pink;
}

// The probe's "key value..." lines.
QMap<QString, QStringList> RunProbe(const QString& folder, QSize screen, const QString& scale, const QString& config)
{
    QFile json(config);
    EXPECT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One screen at the origin with 96 dpi and dpr 1, so any ratio the probe reports comes only
    // from QT_SCALE_FACTOR.
    json.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    json.close();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), u"offscreen:configfile="_qs + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    probe.setProcessEnvironment(env);
    // The probe is expected beside the test executable and takes the resource folder as its only
    // argument.
    probe.start(QCoreApplication::applicationDirPath() + u"/vx_scale_probe", {folder});
    EXPECT_TRUE(probe.waitForFinished(60000));
    // If the probe fails, its stderr is printed in the failure message.
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    QMap<QString, QStringList> lines;
    for (const QString& line : QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    {
        QStringList words = line.split(u' ');
        const QString key = words.takeFirst();
        // The first word is the key and the rest are its values; a repeated key keeps its last
        // line.
        lines[key] = words;
    }
    return lines;
}

} // namespace

TEST(ScreenPictures, LoadedForTheScreensRatio)
{
    const char* files[] = {"pictures/fmt_mp4.png", "sounds/res/bottom_1.bmp", "sounds/res1/main.bmp"};
    for (const char* file : files)
        for (qreal ratio : {1.0, 1.5, 1.75, 2.0})
        {
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(ratio));
            const QString path = BinFile(QString::fromLatin1(file));
            const QSize logical = QImage(path).size();
            // The device size is the logical size times the ratio, rounded by toSize; a 30x20
            // picture at 1.75 becomes 53x35, because 52.5 rounds up. The logical size must stay
            // the same, and the magenta key must leave no pink pixels.
            const QPixmap picture = LoadScreenPicture(path, ratio, TPictureKey::Magenta);
            EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio);
            EXPECT_EQ(picture.size(), (QSizeF(logical) * ratio).toSize());
            EXPECT_EQ(picture.deviceIndependentSize().toSize(), logical);
            EXPECT_EQ(PinkPixels(picture.toImage()), 0);
        }
}

TEST(ScreenPictures, TwinNamesAndFallbacks)
{
    // At ratio 2 the extension is swapped for @2x.png, and a name with none just gets the suffix
    // appended.
    EXPECT_EQ(ScaledPictureFile(u"res/main.bmp"_qs, 2), u"res/main@2x.png"_qs);
    EXPECT_EQ(ScaledPictureFile(u"pictures/fmt_mp4_sel.png"_qs, 2), u"pictures/fmt_mp4_sel@2x.png"_qs);
    // The dot in the folder name "dir.d" is not taken as an extension.
    EXPECT_EQ(ScaledPictureFile(u"dir.d/picture"_qs, 2), u"dir.d/picture@2x.png"_qs);
    EXPECT_EQ(ScaledPictureFile(u"res/main.bmp"_qs, 1), u"res/main.bmp"_qs);

    QTemporaryDir dir;
    const QString lone = dir.filePath(QStringLiteral("lone.bmp"));
    QImage image(QSize(30, 20), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(lone));
    // No twin: the 1x picture, for Qt to enlarge.
    const QPixmap picture = LoadScreenPicture(lone, 2.0);
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), 1.0);
    EXPECT_EQ(picture.size(), QSize(30, 20));
    EXPECT_TRUE(LoadScreenPicture(dir.filePath(QStringLiteral("missing.bmp")), 2.0).isNull());
}

TEST(ScreenScale, LargestQuarterStepThatFits)
{
    struct TCase
    {
        QSize Window, Available;
        qreal Scale, Expected;
    };
    // Steps drop by a quarter until window × scale fits. At 2.0, 550 × 2 = 1100 exceeds 1080,
    // while 1.75 gives 962.5, which fits. For 824x606 on 1366x768, 606 × 1.5 = 909 is too tall and
    // 1.25 gives 757.5. A 760-wide window on a 640 screen still gets 1. At 2.5, 1900x1375 fits
    // exactly and counts as fitting.
    const TCase cases[] = {
        {{760, 550}, {1920, 1080}, 1.0, 1.0},  {{760, 550}, {1920, 1080}, 1.5, 1.5},
        {{760, 550}, {1920, 1080}, 2.0, 1.75}, {{824, 606}, {1366, 768}, 1.5, 1.25},
        {{760, 550}, {3840, 2160}, 2.0, 2.0},  {{760, 550}, {640, 480}, 2.0, 1.0}, // never below 1
        {{760, 550}, {640, 480}, 1.0, 1.0},    {{760, 550}, {1900, 1375}, 2.5, 2.5}, // exactly fits
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(FittingScale(c.Window, c.Available, c.Scale), c.Expected)
            << c.Window.width() << "x" << c.Window.height() << " in " << c.Available.width() << "x"
            << c.Available.height() << " at " << c.Scale;
}

TEST(ScreenScale, MainWindowFitsTheScreenWithPicturesForItsRatio)
{
    struct TCase
    {
        const char* Folder;
        QSize Screen;
        const char* Scale;
        qreal Ratio;
    };
    // A requested "2" on a 1920x1080 screen is expected to give a ratio of 1.75, for the same
    // reason as in the step cases.
    const TCase cases[] = {
        {"res", {1920, 1080}, "1", 1.0},  {"res", {1920, 1080}, "1.5", 1.5}, {"res", {1920, 1080}, "2", 1.75},
        {"res1", {1920, 1080}, "2", 1.75}, {"res", {3840, 2160}, "2", 2.0},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.Folder) + " at " + c.Scale + " on " + std::to_string(c.Screen.width()));
        const QString folder = BinFile(u"sounds/"_qs + QString::fromLatin1(c.Folder));
        // The logical window size is taken from main.bmp in the same folder the probe uses.
        const QSize window = QImage(QDir(folder).filePath(QStringLiteral("main.bmp"))).size();
        const QMap<QString, QStringList> probe = RunProbe(folder, c.Screen, QString::fromLatin1(c.Scale),
                                                          dir.filePath(QStringLiteral("screen.json")));
        ASSERT_TRUE(probe.contains(u"ratio"_qs));
        EXPECT_DOUBLE_EQ(probe[u"ratio"_qs][0].toDouble(), c.Ratio);
        EXPECT_EQ(probe[u"fits"_qs], QStringList{u"1"_qs});
        const QStringList background = probe[u"background"_qs];
        ASSERT_EQ(background.size(), 5);
        EXPECT_DOUBLE_EQ(background[0].toDouble(), c.Ratio);
        // The background is expected to be loaded at the device size, which is the window size
        // times the ratio.
        EXPECT_EQ(QSize(background[1].toInt(), background[2].toInt()), (QSizeF(window) * c.Ratio).toSize());
        EXPECT_EQ(probe[u"button"_qs].value(0).toDouble(), c.Ratio);
        // The probe must report the variable exactly as it was set here, not the fitted ratio, so
        // programs it starts see the requested scale.
        EXPECT_EQ(probe[u"scale-factor"_qs], QStringList{QString::fromLatin1(c.Scale)});
    }
}
