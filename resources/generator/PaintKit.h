#pragma once
// Drawing helpers shared by every picture of the generator: fonts, rounded gradient shapes,
// soft shadows, fitted text and the brand mark. Everything draws with antialiasing into
// premultiplied ARGB images, so the same input gives the same pixels on every run.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// Two colours of a vertical or diagonal gradient.
struct TGradient
{
    QColor From;
    QColor To;
};

// Registers the DejaVu Sans files, so a missing font configuration cannot swap the face.
void LoadBrandFonts();
QFont BrandFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A transparent premultiplied ARGB canvas.
QImage NewCanvas(QSize size);
// Starts a painter with antialiasing and smooth transforms.
void BeginSmooth(QPainter& painter);

QPainterPath RoundedRect(const QRectF& rect, qreal radius);
void FillVertical(QPainter& painter, const QPainterPath& path, const TGradient& gradient);
void FillDiagonal(QPainter& painter, const QPainterPath& path, const TGradient& gradient);
// Soft drop shadow under a rounded rectangle: stacked translucent outlines growing outwards.
void DrawSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, int spread, int maxAlpha,
                    qreal offsetY = 1.5);

// Draws text inside `rect`, shrinking the font until the text fits the width (down to minPixel).
void DrawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font,
                    int alignment, qreal minPixel);

// The product mark: a rounded square with a diagonal gradient, a white play triangle and an
// arrow arc running round it (play + convert).
void DrawBrandMark(QPainter& painter, const QRectF& rect, const TGradient& gradient);

// Translucent decorative circles (background ornament of cards).
void DrawBubbles(QPainter& painter, const QRectF& area, const QColor& color);

QColor WithAlpha(QColor color, int alpha);
QColor Mix(const QColor& a, const QColor& b, qreal t); // t = 0 gives a, 1 gives b

// Opaque copy of `canvas` for a BMP: pixels that are mostly transparent become magenta (the
// shape colour), the rest keep their own colour at full opacity, so edges get no pink fringe.
QImage FlattenOnMagenta(const QImage& canvas);
// Opaque 24-bit-ready copy: the canvas composed over `background`.
QImage FlattenOver(const QImage& canvas, const QImage& background);

// Saves through a temporary file renamed over `path`; the format follows the extension. BMP files
// are written with 24 bits per pixel.
bool SaveImage(const QImage& image, const QString& path);

inline constexpr QRgb ShapeKeyColor = 0xFFFF00FF; // RGB 255,0,255: outside the window
