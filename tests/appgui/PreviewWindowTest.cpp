// The preview window on real widgets (offscreen): bitmaps of every depth drawn in their true
// colours, placement, title, dragging and closing, and the window a real conversion opens.
#include "FFEncode.h"
#include "FFFormatConverter.h"
#include "FFLoad.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "PreviewWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// A 24-bit bitmap, left half red, right half blue.
TBitmap TwoColourBitmap(int width, int height)
{
    // Three bytes per pixel in blue, green, red order; for a width of 200, columns 0 to 99 are red
    // and the rest blue.
    TBitmap bitmap;
    bitmap.SetSize(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(bitmap.Row(y) + x * 3, x < width / 2 ? "\x00\x00\xff" : "\xff\x00\x00", 3);
    return bitmap;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    // The local position is mapped from the global point; presses and releases report the left
    // button, moves report none, and the last argument is the set of buttons held.
    QMouseEvent event(type, QPointF(widget.mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers the event at once, so the window position can be checked right after each
    // call.
    QApplication::sendEvent(&widget, &event);
}

std::vector<TPreviewWindow*> PreviewWindows()
{
    // Lets tests count the preview windows a conversion creates, since these are top-level windows
    // with no known owner.
    std::vector<TPreviewWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TPreviewWindow*>(widget))
            windows.push_back(window);
    return windows;
}
} // namespace

TEST(PreviewWindowTest, TitlesAndEveryDepthInItsTrueColours)
{
    EXPECT_EQ(PreviewTitle(kPreviewNoPts), u"N/A"_qs);
    EXPECT_EQ(PreviewTitle(0), u"00:00:00.000"_qs);
    // Microseconds are truncated, not rounded: 3723456789 is 3723 s and 456789 µs, which gives
    // 01:02:03.456.
    EXPECT_EQ(PreviewTitle(3723456789), u"01:02:03.456"_qs);
    // Hours do not wrap at 24; 360000 seconds shows as 100 hours.
    EXPECT_EQ(PreviewTitle(int64_t{360000} * 1000000), u"100:00:00.000"_qs); // total hours

    // A picture with an orange-ish colour through the engine's converter at each depth.
    AVFrame* frame = av_frame_alloc();
    frame->width = 16;
    frame->height = 8;
    frame->format = AV_PIX_FMT_BGR24;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    // Rows are addressed through linesize, because the buffer may pad each row beyond 16 × 3
    // bytes.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            std::memcpy(frame->data[0] + y * frame->linesize[0] + x * 3, "\x20\x80\xf0", 3); // blue, green, red
    TFormatConverter converter;
    for (int bits : {8, 15, 16, 24, 32})
    {
        SCOPED_TRACE(bits);
        converter.SetBitsPixel(bits);
        ASSERT_TRUE(converter.ToBitmap(frame));
        const QImage image = BitmapToImage(converter.Bitmap());
        ASSERT_EQ(image.size(), QSize(16, 8));
        const QColor colour = image.pixelColor(7, 5);
        // At 8 bits a pixel holds at most 256 colours, so the allowed error is larger than at the
        // other depths.
        const int tolerance = bits == 8 ? 40 : 10;
        EXPECT_NEAR(colour.red(), 0xf0, tolerance);
        EXPECT_NEAR(colour.green(), 0x80, tolerance);
        EXPECT_NEAR(colour.blue(), 0x20, tolerance);
    }
    av_frame_free(&frame);

    TBitmap broken = TwoColourBitmap(10, 10);
    // Twenty bytes is far short of the 10 × 10 × 3 = 300 the size needs, and such a bitmap is
    // expected to give a null image.
    broken.Pixels.resize(20);
    EXPECT_TRUE(BitmapToImage(broken).isNull());
}

TEST(PreviewWindowTest, GeometryFitsHalfTheScreenAndKeepsClearOfTheMainWindow)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect centred(260, 237, 760, 550); // the main window in the middle of the screen
    struct TCase
    {
        const char* What;
        QSize Picture;
        QRect Available;
        QRect Main;
        QMargins Frame;
        QRect Expected;
    };
    // With 8-pixel gaps, a 1920x1080 picture in a 1280x1024 screen fits the half screen as
    // 640x360. The second case sits below the main window, whose bottom is 549, at 549+1+8 = 558.
    // In the frame case the outer width of 640 leaves 636 inside and a height of 357, with top
    // 558+30 = 588. The offset screen's half size, 960x520, gives a height of 520 and a width of
    // 924, placed at 2059+1+8 = 2068. With no main window, the picture is centred at (1280-640)/2
    // and (1024-360)/2.
    const TCase cases[] = {
        {"1080p beside a centred window: top right", {1920, 1080}, screen, centred, {}, {640, 0, 640, 360}},
        {"1080p, window on the left: below it", {1920, 1080}, screen, {0, 0, 760, 550}, {}, {0, 558, 640, 360}},
        {"1080p, window on the right: top left", {1920, 1080}, screen, {520, 300, 760, 550}, {}, {0, 0, 640, 360}},
        {"small picture: right of the window, same size", {160, 120}, screen, centred, {}, {1028, 237, 160, 120}},
        {"no room on the right: left of the window", {160, 120}, screen, {1100, 100, 170, 500}, {}, {932, 100, 160, 120}},
        {"portrait video: half the height", {1080, 1920}, screen, {0, 0, 300, 300}, {}, {308, 0, 288, 512}},
        {"the frame counts", {1920, 1080}, screen, {0, 0, 760, 550}, {2, 30, 2, 2}, {2, 588, 636, 357}},
        {"screen with an offset and a panel", {1920, 1080}, {1280, 40, 1920, 1040}, {1300, 60, 760, 550}, {},
         {2068, 60, 924, 520}},
        {"no main window: centred", {1920, 1080}, screen, {}, {}, {320, 332, 640, 360}},
        {"empty picture", {0, 0}, screen, centred, {}, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        const QRect placed = PreviewGeometry(c.Picture, c.Available, c.Main, c.Frame);
        EXPECT_EQ(placed, c.Expected);
        if (placed.isEmpty())
            continue;
        // Each rule below applies to the frame as well as the picture: it stays on the screen and
        // within half of it in both directions, keeps the picture's aspect, and clears the button
        // band.
        const QRect outer = placed.marginsAdded(c.Frame);
        EXPECT_TRUE(c.Available.contains(outer));
        EXPECT_LE(outer.width(), c.Available.width() / 2);
        EXPECT_LE(outer.height(), c.Available.height() / 2);
        EXPECT_NEAR(double(placed.width()) / placed.height(), double(c.Picture.width()) / c.Picture.height(), 0.01);
        // The wizard's buttons run along the main window's bottom edge.
        const QRect buttons(c.Main.left(), c.Main.bottom() - 60, c.Main.width(), 60);
        EXPECT_FALSE(outer.intersects(buttons));
    }
}

TEST(PreviewWindowTest, OpensWithoutTakingTheFocusAndEscapeClosesIt)
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    auto* edit = new QLineEdit(&mainWindow);
    mainWindow.show();
    mainWindow.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));

    // The factory returns a callable that makes the previewer; the cast checks that it is the real
    // window.
    auto previewer = PreviewWindowFactory(&mainWindow)();
    auto* window = dynamic_cast<TPreviewWindow*>(previewer.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Show(TwoColourBitmap(1920, 1080), 1, 0));
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // The first picture is placed clear of the main window, as in the geometry cases.
    EXPECT_FALSE(window->frameGeometry().intersects(mainWindow.frameGeometry()));
    // The offscreen platform activates every window it shows; X11 honours the attribute.
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    // Showing must not grab the mouse or keyboard, and must not move focus out of the edit.
    EXPECT_EQ(mainWindow.focusWidget(), edit);

    // Escape closes it, and the keyboard is back in the main window.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // Once the user has closed it, further pictures are refused.
    EXPECT_FALSE(window->Show(TwoColourBitmap(1920, 1080), 2, 40000));
}

TEST(PreviewWindowTest, FirstPictureSizesAndCentresTheWindowWhichDragsAndCloses)
{
    TPreviewWindow window;
    // The third argument is a timestamp in microseconds; 1500000 shows as 00:00:01.500.
    ASSERT_TRUE(window.Show(TwoColourBitmap(200, 100), 1, 1500000));
    EXPECT_TRUE(window.isVisible());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.size(), QSize(200, 100));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A 2-pixel tolerance allows for rounding when the centre is taken.
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 2);
    EXPECT_EQ(window.windowTitle(), u"00:00:01.500"_qs);

    // Later pictures neither resize nor move it; each one renames it.
    const QPoint placed = window.pos();
    // A 50x50 picture leaves the 200x100 window as it is, and the missing timestamp shows as N/A.
    ASSERT_TRUE(window.Show(TwoColourBitmap(50, 50), 2, kPreviewNoPts));
    EXPECT_EQ(window.size(), QSize(200, 100));
    EXPECT_EQ(window.pos(), placed);
    EXPECT_EQ(window.windowTitle(), u"N/A"_qs);
    ASSERT_TRUE(window.Show(TwoColourBitmap(200, 100), 3, 40000));
    // The window is 200x100 and the picture is drawn at that size, so (10, 50) lies in the red
    // half and (190, 50) in the blue half.
    const QImage drawn = window.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(190, 50), QColor(Qt::blue));

    // A left press anywhere drags the window.
    const QPoint grip = window.mapToGlobal(QPoint(20, 20));
    SendMouse(window, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, grip + QPoint(30, 20), Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::NoButton);
    // The window moves by exactly the drag offset between press and release.
    EXPECT_EQ(window.pos(), placed + QPoint(30, 20));
    // A move with no button held after the release must not drag.
    SendMouse(window, QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(window.pos(), placed + QPoint(30, 20));

    // Closed by the user: no more pictures.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Show(TwoColourBitmap(200, 100), 4, 80000));
    // The refused picture does not rename the window; it keeps the title from the 40000 µs
    // picture.
    EXPECT_EQ(window.windowTitle(), u"00:00:00.040"_qs);
}

TEST(PreviewWindowTest, ConversionOpensTheWindowAndClosingItStopsItsPreviews)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    // No parent, so each window is top level and PreviewWindows can find it; the factory is reset
    // at the end so later tests get none.
    SetPreviewerFactory(PreviewWindowFactory(nullptr));
    MediaFixtures::TMediaSpec clip;
    clip.Name = "preview-window.avi";
    clip.DurationSec = 2;
    const std::string input = MediaFixtures::Generate(clip);

    TFFEncoder encoder;
    encoder.SetPreview(true);
    std::atomic<bool> ended{false};
    // A TaskIndex of -1 is treated as the end of the whole run; the flag is atomic because the
    // loop polls it.
    encoder.SetOnTerminate([&](TFFEncoder*, const TTerminateInfo& info) {
        if (info.TaskIndex == -1)
            ended = true;
    });
    TInputOptions realTime;
    realTime.ExtraOptions = "re=1"; // read at real time, so the window is up for a while
    const int task = encoder.AddTask(input, &realTime);
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    const std::string output = MediaFixtures::FixtureFolder() + "preview-window-out.avi";
    ASSERT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
    // The task is started and runs while the loop below pumps events.
    encoder.StartTask(1);

    bool closed = false;
    QString closedTitle;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < guard)
    {
        // Main-thread work and Qt events are pumped on each pass, so the preview window can appear
        // and change while the conversion runs.
        MainThread().ProcessPending();
        QApplication::processEvents();
        const auto windows = PreviewWindows();
        // At most one preview window may exist at any time.
        ASSERT_LE(windows.size(), 1u);
        if (!closed && !windows.empty() && windows.front()->isVisible())
        {
            TPreviewWindow* window = windows.front();
            // The fixture clip's frames are expected to be 160x120, and the window takes the first
            // picture's size.
            EXPECT_EQ(window->size(), QSize(160, 120));
            EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"_qs).match(window->windowTitle()).hasMatch())
                << window->windowTitle().toStdString();
            window->close();
            // The title is read after closing; a later picture would rename a window that still
            // accepted pictures.
            closedTitle = window->windowTitle();
            closed = true;
        }
        // A window that stays around must keep the title it had when closed, so no new picture
        // reached it.
        if (closed)
        {
            // Gone at the next picture, and never shown again for this task.
            for (TPreviewWindow* window : PreviewWindows())
                EXPECT_EQ(window->windowTitle(), closedTitle);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(PreviewWindows().empty());
    // Closing the window stops this task's previews but leaves the encoder's preview option on.
    EXPECT_TRUE(encoder.Preview());
    SetPreviewerFactory(nullptr);
}
