// The skinning widgets on real widgets (offscreen), and the pictures and sounds the build puts
// beside the executable (folder given by VX_BIN_DIR).
#include "FormPictures.h"
#include "SkinWidgets.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

// Resolves against VX_BIN_DIR; when it is unset, the empty path makes QDir point at the current
// directory, so the picture and sound checks then look there.
QDir BinDir()
{
    return QDir(qEnvironmentVariable("VX_BIN_DIR"));
}

// Layout of the main window per resource folder: the places the pictures must fit.
struct TLayout
{
    const char* Folder;
    QSize Window;
    QSize CaptionButton;
    // X offsets of the five bottom buttons, in the order named; the picture test needs each
    // button, at the width of bottom_1.bmp, to end before the next one starts and the last to end
    // inside the window.
    QList<int> BottomLefts; // Help, Log, Back, Next, Exit
    // Given as left, top, width, height; three probe points inside it must be lighter than 245.
    QRect PageArea;
    // Top-left of the title text; the window picture is sampled 4 pixels right and 6 down from it.
    QPoint TitlePos;
    // True when the title is drawn white, which needs a dark picture under it (lightness below
    // 90); otherwise the sampled spot must be lighter than 200.
    bool WhiteTitle;
};

// Four folders; res and res2 share every value except the page area's left edge, 203 against 198.
const TLayout Layouts[] = {
    {"res", {760, 550}, {28, 22}, {40, 138, 426, 522, 672}, {203, 74, 525, 425}, {24, 43}, false},
    {"res1", {824, 606}, {26, 22}, {25, 120, 400, 495, 730}, {240, 110, 525, 440}, {252, 70}, true},
    {"res2", {760, 550}, {28, 22}, {40, 138, 426, 522, 672}, {198, 74, 525, 425}, {24, 43}, false},
    {"res3", {760, 550}, {28, 22}, {10, 120, 350, 460, 665}, {203, 74, 525, 425}, {215, 55}, true},
};

QString ResFolder(const TLayout& layout)
{
    // Resource folders sit under sounds/ in the binary folder, e.g. sounds/res1.
    return BinDir().filePath(u"sounds/"_qs + QString::fromLatin1(layout.Folder));
}

QImage Picture(const QString& folder, const QString& name)
{
    // A missing or unreadable file gives a null image of size 0x0, so the size checks fail instead
    // of crashing.
    return QImage(QDir(folder).filePath(name));
}

// Writes a solid-colour BMP of the given size.
void WriteBitmap(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A fatal assertion inside this helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(image.save(path, "BMP"));
}

QColor ColorAt(QWidget& widget, QPoint point)
{
    // grab() renders the widget through its own paint code, so this reads what the widget draws
    // even offscreen.
    return widget.grab().toImage().pixelColor(point);
}

void Enter(QWidget& widget)
{
    // Local, scene and global positions; sending the event straight to the widget drives its hover
    // state without moving a real pointer.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&widget, &event);
}

void Leave(QWidget& widget)
{
    // A plain Leave event carries no position and is enough to end the hover state.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(WindowShape, GeneratedBitmapsShapeTheWindow)
{
    for (const TLayout& layout : Layouts) {
        SCOPED_TRACE(layout.Folder);
        QWidget window;
        // ApplyWindowShape returns the background it painted and, on success, fixes the window to
        // the picture's size and drops the frame; the checks below rely on all three.
        const QPixmap background =
            ApplyWindowShape(&window, QDir(ResFolder(layout)).filePath(QStringLiteral("main.bmp")));
        ASSERT_FALSE(background.isNull());
        EXPECT_EQ(background.size(), layout.Window);
        EXPECT_EQ(window.minimumSize(), layout.Window);
        EXPECT_EQ(window.maximumSize(), layout.Window);
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

        // The mask must cut away the top-left and bottom-right corners yet keep the centre and the
        // middle of the top edge, e.g. (380, 0) for a 760-wide window.
        const QRegion shape = window.mask();
        const QPoint centre(layout.Window.width() / 2, layout.Window.height() / 2);
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(layout.Window.width() - 1, layout.Window.height() - 1)));
        EXPECT_TRUE(shape.contains(centre));
        EXPECT_TRUE(shape.contains(QPoint(layout.Window.width() / 2, 0))); // top edge between the corners

        // The returned picture carries the shape as alpha: fully transparent at the corner, opaque
        // at the centre.
        const QImage painted = background.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(painted.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(painted.pixel(centre)), 255);
        // Counts pixels that are still fully opaque magenta (ARGB 0xFFFF00FF); any left over would
        // show on screen.
        int magentaShown = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (painted.pixel(x, y) == 0xFFFF00FFu)
                    ++magentaShown;
        EXPECT_EQ(magentaShown, 0);

        // The page area holds ordinary light widgets: it must sit on a light panel.
        const QRect page = layout.PageArea;
        // For res the probes are (205, 76), the centre (465, 286) and (725, 496), two pixels
        // inside the bottom-right corner at (727, 498).
        for (const QPoint& p : {page.topLeft() + QPoint(2, 2), page.center(), page.bottomRight() - QPoint(2, 2)})
            EXPECT_GT(painted.pixelColor(p).lightness(), 245) << p.x() << "," << p.y();
        // The title text must contrast with the window under it.
        const int under = painted.pixelColor(layout.TitlePos + QPoint(4, 6)).lightness();
        if (layout.WhiteTitle)
            EXPECT_LT(under, 90);
        else
            EXPECT_GT(under, 200);
    }
}

TEST(WindowShape, MissingOrDamagedBitmapLeavesWindowFramed)
{
    QTemporaryDir dir;
    // The damaged file starts with "BM" like a real bitmap header but cannot be decoded.
    const QString garbage = dir.filePath(QStringLiteral("main.bmp"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BM this is not a bitmap");
    file.close();

    // Both paths must leave the window as it was: a null pixmap, still framed, no mask and its
    // 300x200 size untouched.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.bmp")), garbage}) {
        QWidget window;
        window.resize(300, 200);
        EXPECT_TRUE(ApplyWindowShape(&window, path).isNull());
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window.mask().isEmpty());
        EXPECT_EQ(window.size(), QSize(300, 200));
    }
}

TEST(ImageButton, ShowsThePictureOfItsState)
{
    QTemporaryDir dir;
    const QColor normal(10, 20, 200), hover(20, 200, 20), pressed(200, 20, 20), disabled(120, 120, 120);
    const QSize size(90, 28);
    // Files follow the pattern prefix_N.bmp; with a count of 4, numbers 1 to 4 map onto normal,
    // hover, pressed and disabled, each in its own colour so one grabbed pixel names the state.
    WriteBitmap(dir.filePath(QStringLiteral("bottom_1.bmp")), size, normal);
    WriteBitmap(dir.filePath(QStringLiteral("bottom_2.bmp")), size, hover);
    WriteBitmap(dir.filePath(QStringLiteral("bottom_3.bmp")), size, pressed);
    WriteBitmap(dir.filePath(QStringLiteral("bottom_4.bmp")), size, disabled);

    QWidget parent;
    TImageButton button(&parent);
    // Loading resizes the button to the picture, 90x28, and the size hint follows it.
    button.LoadPictures(dir.path(), QStringLiteral("bottom"), 4);
    parent.show();
    EXPECT_EQ(button.size(), size);
    EXPECT_EQ(button.sizeHint(), size);

    const QPoint corner(1, 1); // away from the centred caption
    EXPECT_EQ(button.CurrentState(), TImageButton::bsNormal);
    EXPECT_EQ(ColorAt(button, corner), normal);

    Enter(button);
    EXPECT_EQ(button.CurrentState(), TImageButton::bsHover);
    EXPECT_EQ(ColorAt(button, corner), hover);

    // A press inside the button shows the pressed picture while held.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button.CurrentState(), TImageButton::bsPressed);
    EXPECT_EQ(ColorAt(button, corner), pressed);
    // The spy starts after the press so it counts only the click raised by the release; with no
    // Leave sent yet, the state goes back to hover, not normal.
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button.CurrentState(), TImageButton::bsHover);

    Leave(button);
    EXPECT_EQ(ColorAt(button, corner), normal);

    // Disabled wins over hover, and the button comes back as it was.
    Enter(button);
    // Disabling while hovered shows the disabled picture; after re-enabling, Leave brings back the
    // normal one.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentState(), TImageButton::bsDisabled);
    EXPECT_EQ(ColorAt(button, corner), disabled);
    button.setEnabled(true);
    Leave(button);
    EXPECT_EQ(ColorAt(button, corner), normal);
}

TEST(ImageButton, MissingStatePicturesFallBackToNormal)
{
    QTemporaryDir dir;
    const QColor normal(30, 60, 90);
    // Only min_1.bmp exists; states 2 and 3 have no file and must draw the normal picture.
    WriteBitmap(dir.filePath(QStringLiteral("min_1.bmp")), QSize(28, 22), normal);

    QWidget parent;
    TImageButton button(&parent);
    button.LoadPictures(dir.path(), QStringLiteral("min"), 3); // min_2 and min_3 are missing
    parent.show();
    EXPECT_EQ(button.size(), QSize(28, 22));
    Enter(button);
    EXPECT_EQ(ColorAt(button, QPoint(1, 1)), normal);
    // setDown forces the pressed state without any mouse event.
    button.setDown(true);
    EXPECT_EQ(button.CurrentState(), TImageButton::bsPressed);
    EXPECT_EQ(ColorAt(button, QPoint(1, 1)), normal);

    // No pictures at all: still a usable button sized to its caption.
    TImageButton plain(&parent);
    // With no file for any state there is no picture size, so the size hint must come from the
    // caption: at least the text's advance wide and 25 pixels tall.
    plain.LoadPictures(dir.path(), QStringLiteral("absent"), 4);
    plain.setText(QStringLiteral("A rather long caption"));
    EXPECT_GE(plain.sizeHint().width(), plain.fontMetrics().horizontalAdvance(plain.text()));
    EXPECT_GE(plain.sizeHint().height(), 25);
}

TEST(ImageButton, TransparentButtonDrawsOnlyItsCaption)
{
    QTemporaryDir dir;
    WriteBitmap(dir.filePath(QStringLiteral("bottom_1.bmp")), QSize(90, 28), QColor(10, 20, 200));

    QWidget parent;
    // A black, auto-filled parent lets the test tell window pixels from picture pixels.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    parent.setPalette(palette);
    TImageButton button(&parent);
    button.LoadPictures(dir.path(), QStringLiteral("bottom"), 4);
    button.setText(QStringLiteral("Exit"));
    button.SetTransparent(true);
    button.SetCaptionColor(Qt::white);
    parent.resize(200, 100);
    parent.show();
    EXPECT_EQ(button.size(), QSize(90, 28)); // still the picture's size, for a stable layout

    // Grabbing the parent over the button's rectangle captures the button drawn over the parent,
    // which is where transparency shows.
    const QImage shot = parent.grab(button.geometry()).toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 0, 0)); // the window shows through
    // No pixel may carry the picture's colour, and more than 10 pixels lighter than 200 must come
    // from the white "Exit" caption.
    int captionPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            EXPECT_NE(c, QColor(10, 20, 200));
            if (c.lightness() > 200)
                ++captionPixels;
        }
    EXPECT_GT(captionPixels, 10);
}

TEST(ImageButton, KeyboardStillWorks)
{
    QWidget parent;
    TImageButton button(&parent);
    button.setText(QStringLiteral("&Next"));
    parent.show();
    // Activating the window lets setFocus take effect, which the space key needs to reach the
    // button.
    QApplication::setActiveWindow(&parent);
    button.setFocus();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Space on a focused button clicks it once; the cursor stays the plain arrow.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST(FormPictures, MissingIconIsNull)
{
    // Unknown and empty names both give a null picture rather than failing.
    EXPECT_TRUE(EditionIcon(QStringLiteral("NoSuchIcon")).isNull());
    EXPECT_TRUE(EditionIcon(QString()).isNull());
    EXPECT_TRUE(FormPicture(QStringLiteral("no_such_picture")).isNull());
}

TEST(GeneratedPictures, EveryResourceFolderIsCompleteAndFitsItsLayout)
{
    for (const TLayout& layout : Layouts) {
        SCOPED_TRACE(layout.Folder);
        const QString folder = ResFolder(layout);
        EXPECT_EQ(Picture(folder, QStringLiteral("main.bmp")).size(), layout.Window);
        EXPECT_EQ(Picture(folder, QStringLiteral("downloadyoutube.png")).size(), QSize(220, 150));
        EXPECT_EQ(Picture(folder, QStringLiteral("youtubeconvert.png")).size(), QSize(220, 150));
        const QImage top = Picture(folder, QStringLiteral("toplogo.png"));
        ASSERT_FALSE(top.isNull());
        // E.g. at most 680 pixels wide for a 760-wide window.
        EXPECT_LE(top.width(), layout.Window.width() - 80); // leaves room for minimise and close
        const QImage left = Picture(folder, QStringLiteral("leftlogo.png"));
        ASSERT_FALSE(left.isNull());
        // The left logo must fit the page area's height and end left of it: for res, narrower than
        // 203 pixels.
        EXPECT_LE(left.height(), layout.PageArea.height());
        EXPECT_LT(left.width(), layout.PageArea.left());

        // Each caption button has three pictures, all of the layout's caption-button size, 28x22
        // for res.
        for (const char* prefix : {"min_", "close_"})
            for (int state = 1; state <= 3; ++state)
                EXPECT_EQ(Picture(folder, QString::fromLatin1(prefix) + QString::number(state) + u".bmp"_qs).size(),
                          layout.CaptionButton)
                    << prefix << state;

        // The four bottom pictures share one size, 28 tall; for res the spacing loop then needs
        // 40+w<138, 138+w<426, 426+w<522, 522+w<672 and 672+w<760, so any width below 88 passes.
        const QSize bottom = Picture(folder, QStringLiteral("bottom_1.bmp")).size();
        for (int state = 2; state <= 4; ++state)
            EXPECT_EQ(Picture(folder, u"bottom_"_qs + QString::number(state) + u".bmp"_qs).size(), bottom);
        EXPECT_EQ(bottom.height(), 28);
        for (int k = 0; k + 1 < layout.BottomLefts.size(); ++k)
            EXPECT_LT(layout.BottomLefts[k] + bottom.width(), layout.BottomLefts[k + 1]);
        EXPECT_LT(layout.BottomLefts.last() + bottom.width(), layout.Window.width());
    }
}

TEST(GeneratedPictures, FormPicturesAreComplete)
{
    const QDir pictures(BinDir().filePath(QStringLiteral("pictures")));
    // Each format has a plain, _hover and _sel picture of 62x57, e.g. fmt_mp4_hover.png; the
    // categories have the same three looks at 171x32.
    const QStringList formats = {u"avi"_qs, u"mp4"_qs, u"flv"_qs, u"swf"_qs, u"mpeg"_qs, u"rm"_qs,
                                 u"wmv"_qs, u"mov"_qs, u"3gp"_qs, u"ipod"_qs, u"iphone"_qs, u"appletv"_qs,
                                 u"psp"_qs, u"blackberry"_qs, u"mobilephone"_qs, u"ipad"_qs, u"wav"_qs,
                                 u"mp3"_qs, u"wma"_qs, u"ogg"_qs, u"aac"_qs, u"m4a"_qs, u"flac"_qs, u"mp2"_qs};
    for (const QString& look : {QString(), u"_hover"_qs, u"_sel"_qs}) {
        for (const QString& format : formats)
            EXPECT_EQ(QImage(pictures.filePath(u"fmt_"_qs + format + look + u".png"_qs)).size(), QSize(62, 57))
                << qPrintable(format + look);
        for (const QString& category : {u"video"_qs, u"device"_qs, u"audio"_qs})
            EXPECT_EQ(QImage(pictures.filePath(u"cat_"_qs + category + look + u".png"_qs)).size(), QSize(171, 32))
                << qPrintable(category + look);
    }
    // Selected and plain pictures must differ, or selection would not show.
    EXPECT_NE(QImage(pictures.filePath(u"fmt_mp4.png"_qs)), QImage(pictures.filePath(u"fmt_mp4_sel.png"_qs)));
    EXPECT_EQ(QImage(pictures.filePath(u"audioicon.png"_qs)).size(), QSize(118, 78));

    // The list is AMainIcon, Icon1 to Icon12 and z01 to z16 (arg pads to two digits), 29 names,
    // each 64x64.
    QStringList icons{u"AMainIcon"_qs};
    for (int i = 1; i <= 12; ++i)
        icons << u"Icon"_qs + QString::number(i);
    for (int i = 1; i <= 16; ++i)
        icons << QStringLiteral("z%1").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& icon : icons)
        EXPECT_EQ(QImage(pictures.filePath(u"icons/"_qs + icon + u".png"_qs)).size(), QSize(64, 64))
            << qPrintable(icon);
}

namespace
{

// Header fields of a PCM WAVE file and its 16-bit samples; all stay zero and empty when reading
// fails.
struct TWave
{
    int Rate = 0;
    int Bits = 0;
    int Channels = 0;
    QList<qint16> Samples;
};

// Accepts only the 44-byte layout: "RIFF", "WAVEfmt " at offset 8, channels at 22, rate at 24,
// bits at 34, "data" at 36 with its byte count at 40, samples from 44 on.
TWave ReadWave(const QString& path)
{
    QFile file(path);
    TWave wave;
    if (!file.open(QIODevice::ReadOnly))
        return wave;
    const QByteArray data = file.readAll();
    // A shorter or differently tagged file returns the empty wave, whose zero rate fails the
    // checks below.
    if (data.size() < 44 || !data.startsWith("RIFF") || data.mid(8, 8) != "WAVEfmt ")
        return wave;
    wave.Channels = qFromLittleEndian<quint16>(data.constData() + 22);
    wave.Rate = int(qFromLittleEndian<quint32>(data.constData() + 24));
    wave.Bits = qFromLittleEndian<quint16>(data.constData() + 34);
    const int bytes = int(qFromLittleEndian<quint32>(data.constData() + 40));
    // A data chunk larger than the bytes actually present is rejected rather than read past the
    // end.
    if (data.mid(36, 4) != "data" || 44 + bytes > data.size())
        return wave;
    // Samples are little-endian 16-bit pairs; an odd trailing byte is ignored.
    for (int i = 0; i + 1 < bytes; i += 2)
        wave.Samples << qFromLittleEndian<qint16>(data.constData() + 44 + i);
    return wave;
}

// Sign changes per second over [from, to) seconds: a rough pitch measure.
double CrossingRate(const TWave& wave, double from, double to)
{
    // Seconds become sample indices: 0.35 to 0.6 s at 44100 Hz is 15435 to 26460, and the count is
    // then divided by 0.25 s.
    const int begin = int(from * wave.Rate), end = int(to * wave.Rate);
    int crossings = 0;
    for (int i = begin + 1; i < end; ++i)
        if ((wave.Samples[i - 1] < 0) != (wave.Samples[i] < 0))
            ++crossings;
    return crossings / (to - from);
}

} // namespace

TEST(GeneratedSounds, ShortChimesThatRiseForDoneAndFallForFail)
{
    const QDir sounds(BinDir().filePath(QStringLiteral("sounds")));
    const TWave done = ReadWave(sounds.filePath(QStringLiteral("done.wav")));
    const TWave fail = ReadWave(sounds.filePath(QStringLiteral("fail.wav")));
    // Both chimes must be 44.1 kHz 16-bit mono and last between half a second and a second and a
    // half: more than 22050 and fewer than 66150 samples.
    for (const TWave* wave : {&done, &fail}) {
        EXPECT_EQ(wave->Rate, 44100);
        EXPECT_EQ(wave->Bits, 16);
        EXPECT_EQ(wave->Channels, 1);
        ASSERT_GT(wave->Samples.size(), wave->Rate / 2);
        EXPECT_LT(wave->Samples.size(), wave->Rate * 3 / 2);
        EXPECT_LT(std::abs(int(wave->Samples.last())), 200); // ends in silence, no click
    }
    // Done must cross zero over 20% more often late (0.35 to 0.6 s) than at the start, a rising
    // pitch; fail must cross at least 20% less often, a falling one.
    EXPECT_GT(CrossingRate(done, 0.35, 0.6), CrossingRate(done, 0.0, 0.12) * 1.2);
    EXPECT_LT(CrossingRate(fail, 0.35, 0.6), CrossingRate(fail, 0.0, 0.15) / 1.2);
}
