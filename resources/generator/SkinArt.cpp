/*
 * Draws every picture of one resource folder from a TSkinGeometry and writes each one at every
 * scale in PictureScales. The window is drawn first. Caption and bottom-row buttons are cut from
 * the flattened window at their own positions and painted over, so each opaque BMP already carries
 * the background it covers. The logo and mode pictures start from the shared card backdrop that
 * CardCanvas draws. WriteSkinFolder draws the 1x window once and flattens it onto magenta as the
 * shape. SkinPictures then redraws the window at each higher scale and flattens it on that same
 * shape.
 */
#include "SkinArt.h"

#include "Pictograms.h"

#include <QDir>
#include <QPainter>
#include <utility>
#include <vector>

namespace {

// The brand name drawn in both the top logo and the left logo.
const QString WordMark = QStringLiteral("Vantorix");

QColor PanelBorder(const TSkinGeometry& desc)
{
    // Light skins soften the panel outline by mixing the lower body colour into the frame colour;
    // dark skins use the frame colour as it is.
    return desc.Body == TBody::Light ? Mix(desc.Theme.Body.To, desc.Theme.Frame, 0.18) : desc.Theme.Frame;
}

void DrawHeader(QPainter& p, const TSkinGeometry& desc)
{
    // The band spans HeaderHeight (36 by default). After it is filled, a 2-pixel accent line is
    // drawn directly below it.
    const QRectF band(0, 0, desc.Window.width(), desc.HeaderHeight);
    QLinearGradient fill(band.topLeft(), band.topRight());
    fill.setColorAt(0, desc.Theme.Header.From);
    fill.setColorAt(1, desc.Theme.Header.To);
    p.fillRect(band, fill);
    // A faint sheen on the upper half of the band.
    QLinearGradient sheen(band.topLeft(), band.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 26));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.fillRect(band, sheen);
    p.fillRect(QRectF(0, desc.HeaderHeight, desc.Window.width(), 2), desc.Theme.Accent);
}

void DrawPagePanel(QPainter& p, const TSkinGeometry& desc)
{
    // The panel reaches 5 pixels round the page area, less at the top when the title sits close above.
    const int titleBottom = desc.TitlePos.y() + 17;
    // Skin 0: the title bottom is 43 + 17 = 60, and 74 - 60 = 14 clamps to 5. Skin 3: the title
    // bottom is 55 + 17 = 72, and 74 - 72 = 2 gives a 2-pixel top margin, so the panel does not
    // run into the title.
    const int topMargin = qBound(1, desc.PageArea.top() - titleBottom, 5);
    const QRectF panel = QRectF(desc.PageArea).adjusted(-5, -topMargin, 5, 5);
    DrawSoftShadow(p, panel, 8, 5, desc.Body == TBody::Light ? 34 : 90);
    p.setPen(QPen(PanelBorder(desc), 1));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline stays sharp and
    // inside the panel.
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void DrawBottomBand(QPainter& p, const TSkinGeometry& desc)
{
    // Dark skins get a darker band behind the bottom row; it is even from left to right, since
    // the one bottom-button picture must match the window under each of the five buttons.
    const qreal top = desc.BottomTop - 10;
    // For skin 1, top is 566 - 10 = 556, and the band fills the last 50 pixels of the 606-pixel
    // window.
    const QRectF band(0, top, desc.Window.width(), desc.Window.height() - top);
    QLinearGradient fill(band.topLeft(), band.bottomLeft());
    fill.setColorAt(0, Mix(desc.Theme.Header.From, desc.Theme.Body.To, 0.3));
    fill.setColorAt(1, desc.Theme.Header.From);
    p.fillRect(band, fill);
    p.fillRect(QRectF(0, top, desc.Window.width(), 1), WithAlpha(desc.Theme.Accent, 110));
}

// `rect` in logical pixels of the window.
QImage CropOpaque(const QImage& window, const QRect& rect)
{
    const qreal scale = window.devicePixelRatio();
    // The copy is made in device pixels. At scale 2, a logical rect of (696, 4, 28, 22) becomes
    // (1392, 8, 56, 44). The pixel ratio is then set back, so callers keep painting in logical
    // coordinates.
    QImage piece = window.copy(QRect(rect.topLeft() * scale, rect.size() * scale));
    piece.setDevicePixelRatio(scale);
    return piece.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A translucent "glass" tile used on cards.
void DrawGlassTile(QPainter& p, const QRectF& rect, qreal radius)
{
    // Saving and restoring the painter keeps the caller's pen and brush unchanged.
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(QColor(255, 255, 255, 38));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void DrawPill(QPainter& p, const QRectF& rect, const QString& text, const QColor& textColor)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 225));
    // A radius of half the height gives fully rounded ends.
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setPen(textColor);
    p.setFont(BrandFont(9, QFont::Bold));
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

QImage CardCanvas(const TSkinGeometry& desc, QSize size, int scale, QRectF& card)
{
    QImage image = NewCanvas(size, scale);
    QPainter p(&image);
    BeginSmooth(p);
    // The card is inset 4 pixels left and right, 3 at the top and 6 at the bottom, which leaves
    // room for the shadow. Its rect is returned through `card`. The clip set below ends when this
    // painter is destroyed, so callers must open their own painter.
    card = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(4, 3, -4, -6);
    DrawSoftShadow(p, card, 14, 4, 40, 2);
    const QPainterPath path = RoundedRect(card, 14);
    FillDiagonal(p, path, desc.Theme.Card);
    p.setClipPath(path);
    DrawBubbles(p, card, QColor(255, 255, 255, 20));
    return image;
}

} // namespace

QImage DrawWindow(const TSkinGeometry& desc, int scale)
{
    QImage image = NewCanvas(desc.Window, scale);
    QPainter p(&image);
    BeginSmooth(p);
    const QRectF whole(QPointF(0, 0), QSizeF(desc.Window));
    // The clip keeps the header, the bottom band and the panel inside the rounded corners. It is
    // turned off before the outline so the whole stroke is drawn. The outline's radius is reduced
    // by 0.5 to match its half-pixel inset.
    const QPainterPath shape = RoundedRect(whole, desc.WindowRadius);
    FillVertical(p, shape, desc.Theme.Body);
    p.setClipPath(shape);
    DrawHeader(p, desc);
    // Only dark skins (1 and 3) get the bottom band; light skins show the body gradient there.
    if (desc.Body == TBody::Dark)
        DrawBottomBand(p, desc);
    DrawPagePanel(p, desc);
    p.setClipping(false);
    p.setPen(QPen(WithAlpha(desc.Theme.Frame, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(RoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), desc.WindowRadius - 0.5));
    return image;
}

QImage DrawTopLogo(const TSkinGeometry& desc, int scale)
{
    // The strip is 36 pixels high, the default HeaderHeight. The 24-pixel mark is centred
    // vertically at y 6, and the word mark starts at x 44.
    QImage image = NewCanvas(QSize(600, 36), scale);
    QPainter p(&image);
    BeginSmooth(p);
    DrawBrandMark(p, QRectF(12, 6, 24, 24), {desc.Theme.Accent, desc.Theme.AccentStrong});
    p.setPen(Qt::white);
    p.setFont(BrandFont(17, QFont::Bold));
    p.drawText(QRectF(44, 0, 200, 36), Qt::AlignVCenter | Qt::AlignLeft, WordMark);
    return image;
}

QImage DrawLeftLogo(const TSkinGeometry& desc, int scale)
{
    QRectF card;
    QImage image = CardCanvas(desc, desc.LeftLogo, scale, card);
    QPainter p(&image);
    BeginSmooth(p);
    // The card clip from CardCanvas ended with that function's painter, so it is set again here.
    p.setClipPath(RoundedRect(card, 14));

    // Skin 3 shows its version and tools labels over this picture: keep a quiet band for them.
    const bool labelsOver = desc.LabelsTop >= 0;
    // Skin 3 draws its labels from client y 165, which is picture y 91 because the logo sits at y
    // 74, with baselines near 102 and 117. The mark therefore shrinks to cover 14..72, and the
    // word moves to 136, leaving that band empty. Without labels, the word sits at 38 + 76 + 18 =
    // 132.
    const qreal markSize = labelsOver ? 58 : 76;
    const qreal markTop = labelsOver ? 14 : 38;
    const qreal wordTop = labelsOver ? 136 : markTop + markSize + 18;
    DrawBrandMark(p, QRectF(card.center().x() - markSize / 2, markTop, markSize, markSize),
                  {QColor(255, 255, 255, 72), QColor(255, 255, 255, 26)});

    p.setPen(Qt::white);
    DrawFittedText(p, QRectF(card.left() + 8, wordTop, card.width() - 16, 34), WordMark,
                   BrandFont(27, QFont::Bold), Qt::AlignCenter, 14);
    p.setPen(QColor(255, 255, 255, 215));
    p.setFont(BrandFont(12));
    p.drawText(QRectF(card.left() + 8, wordTop + 38, card.width() - 16, 36), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Convert and download\nvideo and audio"));

    p.fillRect(QRectF(card.left() + 30, wordTop + 92, card.width() - 60, 1), QColor(255, 255, 255, 70));

    struct TFeature { TPictogram Kind; const char16_t* Caption; };
    static constexpr TFeature features[] = {
        {TPictogram::Film, u"Video"}, {TPictogram::Device, u"Devices"}, {TPictogram::Note, u"Audio"}};
    const qreal rowTop = wordTop + 112;
    // Three equal cells with a 12-pixel margin on each side. A 180-pixel logo gives a card 172
    // wide, so each step is (172 - 24) / 3 ≈ 49.3.
    const qreal step = (card.width() - 24) / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF cell(card.left() + 12 + i * step, rowTop, step, 70);
        // The 40-pixel tile is centred in its cell, and the pictogram gets the 22-pixel box inside
        // a 9-pixel inset.
        const QRectF tile(cell.center().x() - 20, cell.top(), 40, 40);
        DrawGlassTile(p, tile, 11);
        DrawPictogram(p, features[i].Kind, tile.adjusted(9, 9, -9, -9), Qt::white);
        p.setPen(QColor(255, 255, 255, 225));
        p.setFont(BrandFont(10));
        p.drawText(QRectF(cell.left(), tile.bottom() + 5, cell.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf16(features[i].Caption));
    }
    return image;
}

QImage DrawDownloadPicture(const TSkinGeometry& desc, int scale)
{
    QRectF card;
    QImage image = CardCanvas(desc, QSize(220, 150), scale, card);
    QPainter p(&image);
    BeginSmooth(p);
    // A glass screen with a play button, a progress bar filled to 62%, and a white badge holding
    // the download tray in the lower right.
    const QRectF screen(card.left() + 22, card.top() + 20, 120, 80);
    DrawGlassTile(p, screen, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    const QPointF c = screen.center();
    p.drawEllipse(c, 22, 22);
    p.setBrush(desc.Theme.AccentStrong);
    QPolygonF play;
    // The triangle reaches 12 pixels right of centre and 7 to the left, so its visual centre sits
    // near the middle of the circle.
    play << QPointF(c.x() - 7, c.y() - 11) << QPointF(c.x() + 12, c.y()) << QPointF(c.x() - 7, c.y() + 11);
    p.drawPolygon(play);
    // A progress line under the screen.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF(screen.left(), screen.bottom() + 12, screen.width(), 6), 3, 3);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(screen.left(), screen.bottom() + 12, screen.width() * 0.62, 6), 3, 3);

    // The badge centre is 40 pixels in from the card's right edge and 42 up from its bottom; the
    // 52-pixel square shadow surrounds the circle.
    const QPointF badge(card.right() - 40, card.bottom() - 42);
    DrawSoftShadow(p, QRectF(badge.x() - 26, badge.y() - 26, 52, 52), 26, 3, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(badge, 27, 27);
    DrawPictogram(p, TPictogram::DownloadTray, QRectF(badge.x() - 15, badge.y() - 15, 30, 30),
                  desc.Theme.AccentStrong);
    return image;
}

QImage DrawConvertPicture(const TSkinGeometry& desc, int scale)
{
    QRectF card;
    QImage image = CardCanvas(desc, QSize(220, 150), scale, card);
    QPainter p(&image);
    BeginSmooth(p);
    const qreal tileTop = card.top() + 26;
    // With a 220-pixel canvas, the card runs from 4 to 216. The source tile spans 22..84 and the
    // target tile 136..198, so the chevrons centre on x 110.
    const QRectF from(card.left() + 18, tileTop, 62, 62);
    const QRectF to(card.right() - 80, tileTop, 62, 62);
    DrawGlassTile(p, from, 14);
    DrawPictogram(p, TPictogram::Film, from.adjusted(12, 12, -12, -12), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(to, 14, 14);
    DrawPictogram(p, TPictogram::Note, to.adjusted(13, 13, -13, -13), desc.Theme.AccentStrong);

    // Two chevrons between the tiles.
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal cy = from.center().y();
    const qreal cx = (from.right() + to.left()) / 2;
    for (int i = 0; i < 2; ++i) {
        // The two chevron tips fall at cx - 4 and cx + 6, 10 pixels apart, each 8 pixels wide.
        const qreal x = cx - 8 + i * 10;
        p.drawPolyline(QPolygonF({QPointF(x - 4, cy - 8), QPointF(x + 4, cy), QPointF(x - 4, cy + 8)}));
    }
    // Two 30-pixel pills sit under each tile, 34 pixels apart, starting 2 pixels left of the tile.
    const qreal pillTop = from.bottom() + 12;
    DrawPill(p, QRectF(from.left() - 2, pillTop, 30, 16), QStringLiteral("MP4"), desc.Theme.AccentStrong);
    DrawPill(p, QRectF(from.left() + 32, pillTop, 30, 16), QStringLiteral("AVI"), desc.Theme.AccentStrong);
    DrawPill(p, QRectF(to.left() - 2, pillTop, 30, 16), QStringLiteral("MP3"), desc.Theme.AccentStrong);
    DrawPill(p, QRectF(to.left() + 32, pillTop, 30, 16), QStringLiteral("AAC"), desc.Theme.AccentStrong);
    return image;
}

QImage DrawCaptionButton(const TSkinGeometry& desc, const QImage& window, TCaptionGlyph glyph, int state)
{
    const QPoint pos = glyph == TCaptionGlyph::Minimise ? desc.MinPos : desc.ClosePos;
    QImage image = CropOpaque(window, QRect(pos, desc.CaptionButton));
    QPainter p(&image);
    BeginSmooth(p);
    const QRectF box = LogicalRect(image).adjusted(1, 1, -1, -1);
    // Only states 2 (hover) and 3 (pressed) set a face, and close uses red for both. In state 1
    // the face stays invalid, so the window piece shows through untouched. In state 1 the glyph is
    // drawn at alpha 215; in every other state it is opaque.
    QColor face;
    if (state == 2)
        face = glyph == TCaptionGlyph::Close ? QColor(0xE5, 0x48, 0x4D) : QColor(255, 255, 255, 46);
    else if (state == 3)
        face = glyph == TCaptionGlyph::Close ? QColor(0xB8, 0x32, 0x3A) : QColor(255, 255, 255, 80);
    if (face.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(face);
        p.drawRoundedRect(box, 5, 5);
    }
    p.setPen(QPen(QColor(255, 255, 255, state == 1 ? 215 : 255), 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    if (glyph == TCaptionGlyph::Minimise) {
        // The minimise bar sits 3 pixels below centre; the close cross spans 4 pixels each way.
        p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
    } else {
        p.drawLine(QPointF(c.x() - 4, c.y() - 4), QPointF(c.x() + 4, c.y() + 4));
        p.drawLine(QPointF(c.x() + 4, c.y() - 4), QPointF(c.x() - 4, c.y() + 4));
    }
    return image;
}

QImage DrawBottomButton(const TSkinGeometry& desc, const QImage& window, int state)
{
    // All five bottom buttons share this one picture, cut from under Help (BottomLefts[0]). It
    // only fits the others because DrawBottomBand is even from left to right.
    QImage image = CropOpaque(window, QRect(QPoint(desc.BottomLefts[0], desc.BottomTop), desc.BottomButton));
    QPainter p(&image);
    BeginSmooth(p);
    const QRectF box = LogicalRect(image).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = desc.Theme.Accent;
    TGradient fill;
    QColor border;
    if (desc.Skin == 3) {
        // Drawn behind white captions on the dark band.
        static constexpr int alphas[] = {22, 40, 16, 8};
        fill = {QColor(255, 255, 255, alphas[state - 1] + 6), QColor(255, 255, 255, alphas[state - 1])};
        if (state == 3)
            fill = {WithAlpha(accent, 150), WithAlpha(accent, 120)};
        border = QColor(255, 255, 255, state == 4 ? 30 : 70);
    } else {
        const QColor white(0xFF, 0xFF, 0xFF);
        const QColor base = desc.Body == TBody::Light ? white : QColor(0xF2, 0xF3, 0xF5);
        switch (state) {
        case 1: fill = {base, Mix(base, QColor(0xD5, 0xDC, 0xE5), 0.45)}; border = QColor(0xB9, 0xC3, 0xD0); break;
        case 2: fill = {Mix(white, accent, 0.08), Mix(white, accent, 0.22)}; border = accent; break;
        case 3: fill = {Mix(white, accent, 0.34), Mix(white, accent, 0.20)}; border = desc.Theme.AccentStrong; break;
        default: fill = {QColor(0xE9, 0xEC, 0xF0), QColor(0xE4, 0xE7, 0xEC)}; border = QColor(0xD3, 0xD8, 0xDF); break;
        }
        // Skin 1's disabled state gets a darker fill so it stays distinct on the dark body.
        if (desc.Body == TBody::Dark && state == 4)
            fill = {QColor(0xC9, 0xCD, 0xD3), QColor(0xC3, 0xC7, 0xCE)};
    }
    const QPainterPath path = RoundedRect(box, 6);
    FillVertical(p, path, fill);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Only normal and hover get the highlight; pressed and disabled look flat.
    if (state == 1 || state == 2) {
        // Top highlight gives the button a slight lift.
        p.setPen(QPen(QColor(255, 255, 255, desc.Skin == 3 ? 40 : 170), 1));
        p.drawLine(QPointF(box.left() + 5, box.top() + 1.5), QPointF(box.right() - 5, box.top() + 1.5));
    }
    return image;
}

namespace {

// The pictures of the folder at one scale; `shape` is the 1x window whose magenta is the shape.
std::vector<std::pair<QString, QImage>> SkinPictures(const TSkinGeometry& desc, const QImage& shape, int scale)
{
    // At scale 1 the shape itself is main.bmp. Each button is cut from the window of the same
    // scale, so CropOpaque's scaling matches the image. Each scale yields 15 files: 5 main
    // pictures, 6 caption states and 4 bottom states.
    const QImage window = scale == 1 ? shape : FlattenOnShape(DrawWindow(desc, scale), shape);
    std::vector<std::pair<QString, QImage>> files = {
        {QStringLiteral("main.bmp"), window},
        {QStringLiteral("toplogo.png"), DrawTopLogo(desc, scale)},
        {QStringLiteral("leftlogo.png"), DrawLeftLogo(desc, scale)},
        {QStringLiteral("downloadyoutube.png"), DrawDownloadPicture(desc, scale)},
        {QStringLiteral("youtubeconvert.png"), DrawConvertPicture(desc, scale)}};
    for (int state = 1; state <= 3; ++state) {
        const QString n = QString::number(state);
        files.emplace_back(u"min_"_qs + n + u".bmp"_qs,
                           DrawCaptionButton(desc, window, TCaptionGlyph::Minimise, state));
        files.emplace_back(u"close_"_qs + n + u".bmp"_qs, DrawCaptionButton(desc, window, TCaptionGlyph::Close, state));
    }
    for (int state = 1; state <= 4; ++state)
        files.emplace_back(u"bottom_"_qs + QString::number(state) + u".bmp"_qs, DrawBottomButton(desc, window, state));
    return files;
}

} // namespace

bool WriteSkinFolder(const TSkinGeometry& desc, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    const QImage shape = FlattenOnMagenta(DrawWindow(desc));
    bool ok = true;
    for (int scale : PictureScales)
        for (const auto& [name, image] : SkinPictures(desc, shape, scale))
            ok = SaveImage(image, dir.filePath(ScaledFileName(name, scale))) && ok;
    return ok;
}
