#include "PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int PreviewGap = 8; // between the preview and the main window

// The picture as it fits into `limit`: smaller pictures keep their size, larger ones shrink.
QSize FittedSize(QSize picture, QSize limit)
{
    limit = limit.expandedTo(QSize(1, 1));
    if (picture.width() <= limit.width() && picture.height() <= limit.height())
        return picture;
    return picture.scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// `outer` moved into `area`, which is at least as large.
QRect MovedInside(QRect outer, const QRect& area)
{
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - outer.height()));
    return outer;
}

int Expand(int value, int bits)
{
    const int max = (1 << bits) - 1;
    return (value * 255 + max / 2) / max;
}

// 8-, 15- and 16-bit pixels (BGR8, BGR555LE, BGR565LE) to 32-bit RGB.
QImage ExpandSmallPixels(const TBitmap& bitmap)
{
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height; ++y)
    {
        const uint8_t* row = bitmap.Row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width; ++x)
        {
            int r = 0, g = 0, b = 0;
            if (bitmap.BitsPixel == 8)
            {
                const int v = row[x]; // (msb) 2 blue, 3 green, 3 red (lsb)
                b = Expand(v >> 6, 2), g = Expand((v >> 3) & 7, 3), r = Expand(v & 7, 3);
            }
            else
            {
                const int v = row[2 * x] | (row[2 * x + 1] << 8);
                if (bitmap.BitsPixel == 15) // (msb) x, 5 blue, 5 green, 5 red (lsb)
                    b = Expand((v >> 10) & 31, 5), g = Expand((v >> 5) & 31, 5), r = Expand(v & 31, 5);
                else // (msb) 5 blue, 6 green, 5 red (lsb)
                    b = Expand(v >> 11, 5), g = Expand((v >> 5) & 63, 6), r = Expand(v & 31, 5);
            }
            out[x] = qRgb(r, g, b);
        }
    }
    return image;
}
} // namespace

QImage BitmapToImage(const TBitmap& bitmap)
{
    const int bytesPerPixel = bitmap.BitsPixel == 15 ? 2 : bitmap.BitsPixel / 8;
    if (bitmap.Empty() || bitmap.Stride < bitmap.Width * bytesPerPixel ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Stride) * static_cast<size_t>(bitmap.Height))
        return {};
    switch (bitmap.BitsPixel)
    {
    case 24:
        return QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride, QImage::Format_BGR888).copy();
    case 32: // bytes blue, green, red, alpha: one little-endian 0xAARRGGBB word; alpha is not shown
        return QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride, QImage::Format_RGB32).copy();
    case 8:
    case 15:
    case 16: return ExpandSmallPixels(bitmap);
    default: return {};
    }
}

QString PreviewTitle(int64_t pts)
{
    if (pts == kPreviewNoPts)
        return QStringLiteral("N/A");
    const int64_t us = pts < 0 ? 0 : pts;
    const int64_t seconds = us / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                             static_cast<long long>(us % 1000000 / 1000));
}

QRect PreviewGeometry(QSize picture, const QRect& available, const QRect& mainWindow, const QMargins& frame)
{
    if (picture.isEmpty() || available.isEmpty())
        return {};
    const QSize limit(available.width() / 2 - frame.left() - frame.right(),
                      available.height() / 2 - frame.top() - frame.bottom());
    QRect outer(QPoint(0, 0), FittedSize(picture, limit).grownBy(frame));
    if (mainWindow.isEmpty())
    {
        outer.moveCenter(available.center());
        return MovedInside(outer, available).marginsRemoved(frame);
    }
    // Right, left, below, above; a side without room pushes the preview onto the main window.
    const QPoint beside[] = {
        {mainWindow.right() + 1 + PreviewGap, mainWindow.top()},
        {mainWindow.left() - PreviewGap - outer.width(), mainWindow.top()},
        {mainWindow.left(), mainWindow.bottom() + 1 + PreviewGap},
        {mainWindow.left(), mainWindow.top() - PreviewGap - outer.height()},
    };
    for (const QPoint& topLeft : beside)
    {
        const QRect placed = MovedInside(QRect(topLeft, outer.size()), available);
        if (!placed.intersects(mainWindow))
            return placed.marginsRemoved(frame);
    }
    // No room around it: the top corner on the side the main window leaves freer, which covers at
    // most its upper half, never its buttons.
    const bool right = mainWindow.center().x() <= available.center().x();
    outer.moveTopLeft(QPoint(right ? available.left() + available.width() - outer.width() : available.left(),
                             available.top()));
    return outer.marginsRemoved(frame);
}

TPreviewWindow::TPreviewWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The user keeps typing and clicking in the main window while previews come and go.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

bool TPreviewWindow::Show(const TBitmap& bitmap, int32_t, int64_t pts)
{
    if (m_closed)
        return false;
    m_image = BitmapToImage(bitmap);
    if (!m_created && !m_image.isNull())
    {
        m_created = true;
        m_firstSize = m_image.size();
        Place();
        show();
        // The frame is known once the window is shown.
        Place();
    }
    setWindowTitle(PreviewTitle(pts));
    update();
    return true;
}

void TPreviewWindow::Place()
{
    const QScreen* screen = m_mainWindow ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect mainWindow = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow->frameGeometry() : QRect();
    const QRect placed = PreviewGeometry(m_firstSize, screen->availableGeometry(), mainWindow, frame);
    setFixedSize(placed.size());
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void TPreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull() || m_firstSize.isEmpty())
        return;
    // The window keeps the first picture's shape; a later picture of another size is drawn at
    // its own scale from the top-left corner.
    const qreal scale = std::min(1.0, qreal(width()) / m_firstSize.width());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_image.size()) * scale), m_image);
}

void TPreviewWindow::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    event->accept();
    // A preview the user clicked into hands the keyboard back to the wizard.
    if (isActiveWindow() && m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->activateWindow();
}

void TPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TPreviewWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window system moves the window as through its title bar; where it cannot, we do.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void TPreviewWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

TPreviewerFactory PreviewWindowFactory(QWidget* mainWindow)
{
    QPointer<QWidget> guarded(mainWindow);
    return [guarded]() -> std::unique_ptr<TPreviewer> { return std::make_unique<TPreviewWindow>(guarded.data()); };
}
