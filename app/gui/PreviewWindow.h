#pragma once
// The engine's built-in preview window: a small always-on-top tool window that shows the pictures
// a conversion task encodes, titled with their time. One window per task; closing it stops the
// previews of that task only. The program registers CreatePreviewWindow with
// SetPreviewerFactory (Previewer.h) at start-up.
//
// Threads: main thread only (the engine calls the factory, Show and the destructor through
// MainThread().Send).

#include "Previewer.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>

class TPreviewWindow final : public QWidget, public TPreviewer
{
public:
    TPreviewWindow();

    bool Show(const TBitmap& bitmap, int32_t frameNumber, int64_t pts) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    bool m_created = false; // sized, centred and shown on the first picture
    bool m_closed = false;  // the user closed the window
    bool m_dragging = false;
    QPoint m_dragOffset;    // press position relative to the window's frame
};

// The factory for SetPreviewerFactory.
std::unique_ptr<TPreviewer> CreatePreviewWindow();

// The window title for a time stamp in µs: "hh:mm:ss.mmm" with total hours, or "N/A".
QString PreviewTitle(int64_t pts);

// The bitmap as an image of its own (any of the engine's depths); a null image when the bitmap
// is empty or inconsistent.
QImage BitmapToImage(const TBitmap& bitmap);
