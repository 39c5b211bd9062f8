#pragma once
// The engine's built-in preview window: a small always-on-top tool window that shows the pictures
// a conversion task encodes, titled with their time. One window per task; closing it (its close
// button or Escape) stops the previews of that task only. It opens beside the main window without
// taking the keyboard from it. The program registers PreviewWindowFactory with
// SetPreviewerFactory (Previewer.h) at start-up.
//
// Threads: main thread only (the engine calls the factory, Show and the destructor through
// MainThread().Send).

#include "Previewer.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

class TPreviewWindow final : public QWidget, public TPreviewer
{
public:
    // `mainWindow` (may be null) is the window the preview keeps clear of.
    explicit TPreviewWindow(QWidget* mainWindow = nullptr);

    bool Show(const TBitmap& bitmap, int32_t frameNumber, int64_t pts) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Place();

    QPointer<QWidget> m_mainWindow;
    QImage m_image;
    QSize m_firstSize;      // the window's shape follows the first picture
    bool m_created = false; // sized, placed and shown on the first picture
    bool m_closed = false;  // the user closed the window
    bool m_dragging = false;
    QPoint m_dragOffset;    // press position relative to the window's frame
};

// The factory for SetPreviewerFactory: preview windows placed around `mainWindow` (may be null).
TPreviewerFactory PreviewWindowFactory(QWidget* mainWindow);

// Where a preview of `picture` goes, as the rectangle of the picture itself (`frame`: what the
// window system adds around it). At most half the available area in either direction, scaled
// down with its shape kept; beside the main window where there is room, else below or above it,
// else at the top of the area, away from the main window's buttons along its bottom edge; always
// inside `available`. Without a main window it is centred. Empty for an empty picture.
QRect PreviewGeometry(QSize picture, const QRect& available, const QRect& mainWindow,
                      const QMargins& frame = {});

// The window title for a time stamp in µs: "hh:mm:ss.mmm" with total hours, or "N/A".
QString PreviewTitle(int64_t pts);

// The bitmap as an image of its own (any of the engine's depths); a null image when the bitmap
// is empty or inconsistent.
QImage BitmapToImage(const TBitmap& bitmap);
