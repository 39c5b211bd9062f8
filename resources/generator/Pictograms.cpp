/*
 * Draws small one-colour line pictograms for buttons and thumbnails. DrawPictogram maps a square
 * of the given box onto a 24 x 24 design grid and dispatches on the kind; each drawing function
 * then works in grid units with round-capped strokes and solid fills, so one shape serves any box
 * size.
 */
#include "Pictograms.h"

#include "PaintKit.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pictograms are designed on a 24 x 24 grid and scaled into their box.
constexpr qreal Grid = 24.0;

QPen Stroke(const QColor& color, qreal width = 1.8)
{
    // Width is in grid units and scales with the pictogram: 1.8 in a 20-pixel box is 1.5 pixels.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Film(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Four perforations per edge, 4.2 apart, from x 5 to 19.8, inside the frame's 2.5 to 21.5.
    for (int i = 0; i < 4; ++i) {
        p.drawRoundedRect(QRectF(5 + i * 4.2, 6.4, 2.2, 1.6), 0.5, 0.5);
        p.drawRoundedRect(QRectF(5 + i * 4.2, 16.0, 2.2, 1.6), 0.5, 0.5);
    }
    QPolygonF play;
    play << QPointF(10.2, 9.4) << QPointF(14.6, 12.0) << QPointF(10.2, 14.6);
    p.drawPolygon(play);
}

void Note(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2.0));
    p.drawLine(QPointF(9.5, 17), QPointF(9.5, 5.5));
    p.drawLine(QPointF(19, 15), QPointF(19, 3.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF beam;
    beam << QPointF(8.5, 5.2) << QPointF(20, 2.8) << QPointF(20, 6.3) << QPointF(8.5, 8.7);
    p.drawPolygon(beam);
    // Each head gets its own translated and rotated frame; save and restore keep the rotation from
    // reaching the next shape.
    p.save();
    p.translate(7, 17.6);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 3.4, 2.6);
    p.restore();
    p.save();
    p.translate(16.5, 15.6);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 3.4, 2.6);
    p.restore();
}

void Wave(QPainter& p, const QColor& c)
{
    // Fixed bar heights centred on y 12; the tallest, 18, spans 3 to 21, and the nine bars run
    // from x 3.5 to 20.3.
    static constexpr qreal heights[] = {4, 9, 15, 8, 18, 11, 6, 13, 5};
    p.setPen(Stroke(c, 1.9));
    for (int i = 0; i < 9; ++i) {
        const qreal x = 3.5 + i * 2.1;
        p.drawLine(QPointF(x, 12 - heights[i] / 2), QPointF(x, 12 + heights[i] / 2));
    }
}

void Player(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 2, 12, 20), 2.6, 2.6);
    p.drawRoundedRect(QRectF(8.2, 4.2, 7.6, 6.2), 0.8, 0.8);
    p.drawEllipse(QPointF(12, 16), 3.4, 3.4);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16), 1.1, 1.1);
}

void Phone(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6.5, 1.8, 11, 20.4), 2.6, 2.6);
    p.drawLine(QPointF(10.5, 4.3), QPointF(13.5, 4.3));
    p.setPen(Qt::NoPen);
    // Alpha 90 makes the screen a translucent fill of the same colour, set apart from the outline.
    p.setBrush(WithAlpha(c, 90));
    p.drawRect(QRectF(8.4, 6, 7.2, 11.5));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 19.6), 1.1, 1.1);
}

void KeyPhone(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5.5, 1.8, 13, 20.4), 2.8, 2.8);
    p.drawRoundedRect(QRectF(7.8, 4, 8.4, 6.5), 0.8, 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Twelve keys in 3 rows of 4, 2.3 apart across and 2.5 down, starting under the screen at y
    // 12.6.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRoundedRect(QRectF(7.7 + col * 2.3, 12.6 + row * 2.5, 1.5, 1.5), 0.4, 0.4);
}

void CandyPhone(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 5, 10, 17.2), 2.4, 2.4);
    // The antenna rises from the body's top edge at 5 up to 1.8.
    p.drawLine(QPointF(14.8, 5), QPointF(14.8, 1.8));
    p.drawRoundedRect(QRectF(8.9, 7, 6.2, 5), 0.6, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawEllipse(QPointF(9.6 + col * 2.4, 14.6 + row * 2.3), 0.8, 0.8);
}

void Tablet(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 2, 17, 20), 2.6, 2.6);
    p.setPen(Qt::NoPen);
    p.setBrush(WithAlpha(c, 90));
    p.drawRect(QRectF(5.6, 4.2, 12.8, 13.8));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 19.9), 1.0, 1.0);
}

void Television(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 4, 20, 13), 1.8, 1.8);
    // Neck and base of the stand, below the screen's bottom edge at 17.
    p.drawLine(QPointF(12, 17), QPointF(12, 20));
    p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF play;
    play << QPointF(10.3, 7.8) << QPointF(14.4, 10.5) << QPointF(10.3, 13.2);
    p.drawPolygon(play);
}

void Handheld(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    // Corner radius 5.5 on a 12-high body makes the ends nearly semicircles.
    p.drawRoundedRect(QRectF(1.5, 6, 21, 12), 5.5, 5.5);
    p.drawRoundedRect(QRectF(7, 8, 10, 8), 0.8, 0.8);
    p.setPen(Stroke(c, 1.4));
    // Two short strokes form the direction pad's cross at (4.5, 12).
    p.drawLine(QPointF(3.4, 12), QPointF(5.6, 12));
    p.drawLine(QPointF(4.5, 10.9), QPointF(4.5, 13.1));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(19.6, 10.9), 0.9, 0.9);
    p.drawEllipse(QPointF(19.6, 13.3), 0.9, 0.9);
}

void DeviceClass(QPainter& p, const QColor& c)
{
    const QRectF front(13, 8.5, 9, 13.5);
    // The back device stops short of the front one, so both read on any background.
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, Grid, Grid));
    QPainterPath gap;
    // The gap is the front device grown by 2 units; clipping to the grid minus this gap cuts the
    // back outline 2 units short of the front one.
    gap.addRoundedRect(front.adjusted(-2, -2, 2, 2), 3, 3);
    p.save();
    p.setClipPath(clip.subtracted(gap));
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 3, 14, 18), 2.2, 2.2);
    // Restoring drops the clip before the front device is drawn.
    p.restore();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(front, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(17.5, 19.6), 0.9, 0.9);
}

void DownloadTray(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 14.5));
    // The chevron meets the shaft's lower end at y 15; the tray below is open at the top.
    p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
    p.drawPolyline(QPolygonF({QPointF(3.5, 15.5), QPointF(3.5, 20.5), QPointF(20.5, 20.5),
                              QPointF(20.5, 15.5)}));
}

} // namespace

void DrawPictogram(QPainter& painter, TPictogram kind, const QRectF& box, const QColor& color)
{
    // Only a square of the shorter side is used, centred in box: a 26 x 20 box draws at 20 x 20,
    // offset 3 from the left.
    const qreal side = qMin(box.width(), box.height());
    painter.save();
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // The scale is side / 24: 20 gives 0.833, 26 gives 1.083.
    painter.scale(side / Grid, side / Grid);
    switch (kind) {
    // None draws nothing.
    case TPictogram::None: break;
    case TPictogram::Film: Film(painter, color); break;
    case TPictogram::Note: Note(painter, color); break;
    case TPictogram::Wave: Wave(painter, color); break;
    case TPictogram::Player: Player(painter, color); break;
    case TPictogram::Phone: Phone(painter, color); break;
    case TPictogram::KeyPhone: KeyPhone(painter, color); break;
    case TPictogram::CandyPhone: CandyPhone(painter, color); break;
    case TPictogram::Tablet: Tablet(painter, color); break;
    case TPictogram::Television: Television(painter, color); break;
    case TPictogram::Handheld: Handheld(painter, color); break;
    case TPictogram::Device: DeviceClass(painter, color); break;
    case TPictogram::DownloadTray: DownloadTray(painter, color); break;
    }
    // Restoring undoes the translation and scale, so the caller's painter state is as before.
    painter.restore();
}
