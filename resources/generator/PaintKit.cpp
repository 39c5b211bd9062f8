/*
 * Holds the drawing helpers every picture uses. Canvases from NewCanvas carry a device pixel
 * ratio, so shapes, gradients, shadows and text are placed in logical pixels at any scale; the
 * Flatten functions turn a finished transparent canvas into an opaque image, and SaveImage writes
 * it as PNG or 24-bit BMP.
 */
#include "PaintKit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QtMath>

void LoadBrandFonts()
{
    // A failed load is ignored; BrandFont then resolves "DejaVu Sans" through the normal font
    // lookup.
    const QString dir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QFontDatabase::addApplicationFont(dir + u"DejaVuSans.ttf"_qs);
    QFontDatabase::addApplicationFont(dir + u"DejaVuSans-Bold.ttf"_qs);
}

QFont BrandFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Rounded and kept at least 1, since a pixel size must be positive: 12.4 gives 12, 0.3 gives
    // 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QString ScaledFileName(const QString& fileName, int scale)
{
    if (scale == 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return fileName.left(dot) + u'@' + QString::number(scale) + u"x.png"_qs;
}

QImage NewCanvas(QSize size, int scale)
{
    // 171 x 32 at scale 2 holds 342 x 64 pixels; the ratio lets a painter see the logical size,
    // and the fill clears uninitialised pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

QRectF LogicalRect(const QImage& image)
{
    return QRectF(QPointF(0, 0), image.deviceIndependentSize());
}

void BeginSmooth(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QPainterPath RoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void FillVertical(QPainter& painter, const QPainterPath& path, const TGradient& gradient)
{
    const QRectF box = path.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, gradient.From);
    fill.setColorAt(1, gradient.To);
    painter.fillPath(path, fill);
}

void FillDiagonal(QPainter& painter, const QPainterPath& path, const TGradient& gradient)
{
    const QRectF box = path.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, gradient.From);
    fill.setColorAt(1, gradient.To);
    painter.fillPath(path, fill);
}

void DrawSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, int spread, int maxAlpha,
                    qreal offsetY)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Rings go from the outermost inwards, each 1 pixel further out per side; alpha grows with the
    // square of t = 1 - i/(spread+1): spread 3, maxAlpha 50 gives 3, 13 and 28 from out to in.
    for (int i = spread; i >= 1; --i) {
        const qreal t = 1.0 - qreal(i) / (spread + 1);
        painter.setPen(QPen(QColor(0, 0, 0, qRound(maxAlpha * t * t)), 1.0));
        const QRectF ring = rect.adjusted(-i + 0.5, -i + 0.5 + offsetY, i - 0.5, i - 0.5 + offsetY);
        painter.drawRoundedRect(ring, radius + i, radius + i);
    }
    painter.restore();
}

void DrawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font,
                    int alignment, qreal minPixel)
{
    // Shrinks one pixel at a time while the text is wider than the rectangle: 12 pixels needing 60
    // in a 55-pixel rectangle drops to 11 and is measured again; it stops at minPixel even if
    // still too wide.
    while (font.pixelSize() > minPixel && QFontMetricsF(font).horizontalAdvance(text) > rect.width())
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.drawText(rect, alignment, text);
}

void DrawBrandMark(QPainter& painter, const QRectF& rect, const TGradient& gradient)
{
    // A square of the shorter side, centred in rect; for the app icon's 56-unit box the corners
    // are 13.44, the arc radius 16.8 and the ring 3.64 wide.
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    FillDiagonal(painter, RoundedRect(box, s * 0.24), gradient);

    // A soft highlight on the upper half gives the tile some depth.
    QLinearGradient gloss(box.topLeft(), box.center());
    gloss.setColorAt(0, QColor(255, 255, 255, 60));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(RoundedRect(box, s * 0.24), gloss);

    const QPointF c = box.center();
    const qreal r = s * 0.30;
    QPen ring(Qt::white, s * 0.065, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const QRectF arcBox(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt angles are sixteenths of a degree and a positive span turns counter-clockwise, so the arc
    // runs from 120 degrees through 0 to 50, leaving a 70-degree gap near the top.
    painter.drawArc(arcBox, 120 * 16, 290 * 16);

    // Arrow head at the arc's end (angle 50 degrees, running clockwise).
    const qreal endAngle = qDegreesToRadians(120.0 + 290.0 - 360.0);
    const QPointF tip(c.x() + r * qCos(endAngle), c.y() - r * qSin(endAngle));
    // With screen y pointing down, the point at angle a lies at (cos a, -sin a) from the centre;
    // tangent is its clockwise direction, normal points away from the centre.
    const QPointF tangent(qSin(endAngle), qCos(endAngle)); // clockwise direction on screen
    const QPointF normal(qCos(endAngle), -qSin(endAngle));
    const qreal h = s * 0.12;
    QPolygonF head;
    head << tip + tangent * h * 0.9 << tip + normal * h * 0.75 - tangent * h * 0.2
         << tip - normal * h * 0.75 - tangent * h * 0.2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(head);

    const qreal t = s * 0.15;
    QPolygonF play;
    play << QPointF(c.x() - t * 0.75, c.y() - t) << QPointF(c.x() + t * 1.05, c.y())
         << QPointF(c.x() - t * 0.75, c.y() + t);
    QPainterPath playPath;
    playPath.addPolygon(play);
    playPath.closeSubpath();
    painter.setPen(QPen(Qt::white, s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(playPath);
    painter.restore();
}

void DrawBubbles(QPainter& painter, const QRectF& area, const QColor& color)
{
    struct TBubble { qreal X, Y, R; };
    // Fixed placements (fractions of the area) keep the pictures reproducible.
    static constexpr TBubble bubbles[] = {
        {0.92, 0.08, 0.42}, {0.05, 0.95, 0.35}, {0.80, 0.78, 0.16}, {0.18, 0.22, 0.09}};
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Radii follow the longer side, positions each side: in the audio thumbnail's 114 x 73 card
    // the first bubble has radius 0.42 x 114 / 2 = 23.9.
    const qreal unit = qMax(area.width(), area.height());
    for (const TBubble& b : bubbles)
        painter.drawEllipse(QPointF(area.left() + b.X * area.width(), area.top() + b.Y * area.height()),
                            b.R * unit * 0.5, b.R * unit * 0.5);
    painter.restore();
}

QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QColor Mix(const QColor& a, const QColor& b, qreal t)
{
    // Every channel, alpha included, moves linearly: Mix(white, c, 0.06) keeps 94% of white.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QImage FlattenOnMagenta(const QImage& canvas)
{
    // Unpremultiplied first, so kept pixels get their true colour rather than one darkened by
    // their alpha.
    const QImage straight = canvas.convertToFormat(QImage::Format_ARGB32);
    QImage out(straight.size(), QImage::Format_RGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            dst[x] = qAlpha(src[x]) < 128 ? ShapeKeyColor : (src[x] | 0xFF000000u);
    }
    out.setDevicePixelRatio(canvas.devicePixelRatio());
    return out;
}

QImage FlattenOnShape(const QImage& canvas, const QImage& shape)
{
    // The 1x picture enlarged underneath fills the edge pixels the finer drawing leaves
    // translucent; then the key colour goes back exactly where the 1x picture has it.
    const QImage keyed = shape.convertToFormat(QImage::Format_RGB32);
    QImage out = keyed.scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    out.setDevicePixelRatio(canvas.devicePixelRatio());
    QPainter painter(&out);
    painter.drawImage(QPointF(0, 0), canvas);
    painter.end();
    // Integer ratio of the widths, e.g. 2 for a 2x canvas; output pixel (x, y) checks shape pixel
    // (x / scale, y / scale).
    const int scale = canvas.width() / keyed.width();
    for (int y = 0; y < out.height(); ++y) {
        const QRgb* key = reinterpret_cast<const QRgb*>(keyed.constScanLine(y / scale));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (key[x / scale] == ShapeKeyColor)
                dst[x] = ShapeKeyColor;
    }
    return out;
}

QImage FlattenOver(const QImage& canvas, const QImage& background)
{
    QImage out = background.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.drawImage(0, 0, canvas);
    painter.end();
    return out;
}

bool SaveImage(const QImage& image, const QString& path)
{
    const bool bmp = path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    const QImage stored = bmp ? image.convertToFormat(QImage::Format_RGB888) : image;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Returning before commit leaves the target as it was, since QSaveFile writes to a temporary
    // file until commit renames it.
    if (!stored.save(&file, bmp ? "BMP" : "PNG"))
        return false;
    return file.commit();
}
