#include "PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstring>

namespace
{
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

TPreviewWindow::TPreviewWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TPreviewWindow::Show(const TBitmap& bitmap, int32_t, int64_t pts)
{
    if (m_closed)
        return false;
    m_image = BitmapToImage(bitmap);
    if (!m_created && !m_image.isNull())
    {
        m_created = true;
        setFixedSize(m_image.size());
        show();
        // Centred with its frame, which is known once the window is shown.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
        {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    setWindowTitle(PreviewTitle(pts));
    update();
    return true;
}

void TPreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), m_image);
}

void TPreviewWindow::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    event->accept();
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

std::unique_ptr<TPreviewer> CreatePreviewWindow()
{
    return std::make_unique<TPreviewWindow>();
}
