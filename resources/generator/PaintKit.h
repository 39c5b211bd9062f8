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

// The scales every picture is drawn at: 1x, and 2x for high-resolution screens, saved beside the
// 1x file under Qt's "@2x" name.
inline constexpr int PictureScales[] = {1, 2};
// "main.bmp" at scale 1, "main@2x.png" at scale 2: the larger pictures are PNG, since a BMP of
// that size would be several megabytes.
QString ScaledFileName(const QString& fileName, int scale);

// A transparent premultiplied ARGB canvas of `size` logical pixels drawn at `scale`: a painter on
// it works in logical pixels, so the same drawing code serves every scale.
QImage NewCanvas(QSize size, int scale = 1);
// The picture's rectangle in logical pixels.
QRectF LogicalRect(const QImage& image);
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
// The same for a canvas drawn at a higher scale, keyed exactly where `shape` (the flattened 1x
// picture) is: the window's mask comes from the 1x picture, so no magenta may show inside it.
QImage FlattenOnShape(const QImage& canvas, const QImage& shape);
// Opaque 24-bit-ready copy: the canvas composed over `background`.
QImage FlattenOver(const QImage& canvas, const QImage& background);

// Saves through a temporary file renamed over `path`; the format follows the extension. BMP files
// are written with 24 bits per pixel.
bool SaveImage(const QImage& image, const QString& path);

inline constexpr QRgb ShapeKeyColor = 0xFFFF00FF; // RGB 255,0,255: outside the window
