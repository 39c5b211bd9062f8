/*
 * Draws the output page's category and format buttons in three looks, the input list's audio
 * thumbnail and the numbered application icons. Two tables drive the buttons: each format entry
 * points by index into Categories, which supplies the tile gradient and the pictogram colour.
 * FormPictures lists file names with images for one scale, and WriteFormPictures saves that list
 * for every scale in PictureScales through ScaledFileName and SaveImage.
 */
#include "FormArt.h"

#include "PaintKit.h"
#include "Pictograms.h"

#include <QDir>
#include <QPainter>
#include <utility>
#include <vector>

namespace {

struct TFormatInfo
{
    const char16_t* Name;    // file-name part
    const char16_t* Caption; // text on the button
    // Index into Categories: 0 video, 1 device, 2 audio.
    int Category;
    TPictogram Kind;
};

// Keep in the output page's order: 9 video, 7 device, 8 audio formats.
constexpr TFormatInfo Formats[] = {
    {u"avi", u"AVI", 0, TPictogram::Film},           {u"mp4", u"MP4", 0, TPictogram::Film},
    {u"flv", u"FLV", 0, TPictogram::Film},           {u"swf", u"SWF", 0, TPictogram::Film},
    {u"mpeg", u"MPEG", 0, TPictogram::Film},         {u"rm", u"RM", 0, TPictogram::Film},
    {u"wmv", u"WMV", 0, TPictogram::Film},           {u"mov", u"MOV", 0, TPictogram::Film},
    {u"3gp", u"3GP", 0, TPictogram::Film},           {u"ipod", u"iPod", 1, TPictogram::Player},
    {u"iphone", u"iPhone", 1, TPictogram::Phone},    {u"appletv", u"Apple TV", 1, TPictogram::Television},
    {u"psp", u"PSP", 1, TPictogram::Handheld},       {u"blackberry", u"BlackBerry", 1, TPictogram::KeyPhone},
    {u"mobilephone", u"Mobile", 1, TPictogram::CandyPhone}, {u"ipad", u"iPad", 1, TPictogram::Tablet},
    {u"wav", u"WAV", 2, TPictogram::Wave},           {u"mp3", u"MP3", 2, TPictogram::Note},
    {u"wma", u"WMA", 2, TPictogram::Note},           {u"ogg", u"OGG", 2, TPictogram::Note},
    {u"aac", u"AAC", 2, TPictogram::Note},           {u"m4a", u"M4A", 2, TPictogram::Note},
    {u"flac", u"FLAC", 2, TPictogram::Wave},         {u"mp2", u"MP2", 2, TPictogram::Note},
};

struct TCategoryInfo
{
    const char16_t* Name;
    const char16_t* Caption;
    TPictogram Kind;
    TGradient Colours;
};

// Position matters: it is the Category value used in Formats, the category index of
// DrawCategoryButton, and DrawAudioIcon takes entry 2 for the audio colours.
const TCategoryInfo Categories[] = {
    {u"video", u"Video", TPictogram::Film, {QColor(0x3B, 0x82, 0xF0), QColor(0x1F, 0x5F, 0xD0)}},
    {u"device", u"Device", TPictogram::Device, {QColor(0x1F, 0xB2, 0x8F), QColor(0x10, 0x8A, 0x70)}},
    {u"audio", u"Audio", TPictogram::Note, {QColor(0xF5, 0x8E, 0x3D), QColor(0xDC, 0x64, 0x1E)}},
};

const QColor Ink(0x1F, 0x2A, 0x37);
const QColor Outline(0xCF, 0xD6, 0xE0);

// Tile background for one look; returns the colour for pictogram and text.
QColor DrawTile(QPainter& p, const QRectF& box, qreal radius, const TGradient& colours, TButtonLook look)
{
    const QPainterPath path = RoundedRect(box, radius);
    const QColor white(0xFF, 0xFF, 0xFF);
    // Normal fades white to light grey with a grey outline; Hover blends 6% to 16% of From into
    // white through Mix; Selected takes the full gradient with an outline of To darkened by 115,
    // its value divided by 1.15.
    switch (look) {
    case TButtonLook::Normal:
        FillVertical(p, path, {white, QColor(0xF3, 0xF5, 0xF8)});
        p.setPen(QPen(Outline, 1));
        break;
    case TButtonLook::Hover:
        FillVertical(p, path, {Mix(white, colours.From, 0.06), Mix(white, colours.From, 0.16)});
        p.setPen(QPen(colours.From, 1));
        break;
    case TButtonLook::Selected:
        FillVertical(p, path, colours);
        p.setPen(QPen(colours.To.darker(115), 1));
        break;
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return look == TButtonLook::Selected ? white : Ink;
}

QString LookSuffix(TButtonLook look)
{
    switch (look) {
    // Normal has no suffix, giving e.g. "cat_video.png", "cat_video_hover.png" and
    // "cat_video_sel.png".
    case TButtonLook::Normal: return {};
    case TButtonLook::Hover: return QStringLiteral("_hover");
    case TButtonLook::Selected: return QStringLiteral("_sel");
    }
    return {};
}

// One brand mark per icon: the hue turns round the colour wheel, so each edition differs.
TGradient IconColours(int iconIndex)
{
    // Icon 0, "AMainIcon" in IconNames, gets a fixed teal-to-navy mark instead of a computed hue.
    if (iconIndex == 0)
        return {QColor(0x12, 0x9E, 0xA6), QColor(0x0B, 0x2E, 0x6B)};
    // Integer steps of 360/28 from 200 degrees: icon 1 gives 360/28 = 12, plus 200 = 212; icon 14
    // gives 180 + 200 = 380, which wraps to 20; icon 28 wraps back to 200.
    const int hue = (iconIndex * 360 / 28 + 200) % 360;
    // Yellows and greens are light at full value: darken them so the white mark keeps its contrast.
    const int value = (hue >= 40 && hue <= 150) ? 200 : 232;
    return {QColor::fromHsv(hue, 180, value), QColor::fromHsv((hue + 28) % 360, 220, 140)};
}

} // namespace

QStringList FormatNames()
{
    QStringList names;
    for (const TFormatInfo& f : Formats)
        names << QString::fromUtf16(f.Name);
    return names;
}

QStringList CategoryNames()
{
    QStringList names;
    for (const TCategoryInfo& c : Categories)
        names << QString::fromUtf16(c.Name);
    return names;
}

QStringList IconNames()
{
    // 29 names in all: "AMainIcon", "Icon1" to "Icon12", then "z01" to "z16" zero-padded to two
    // digits; a name's position is its iconIndex.
    QStringList names{QStringLiteral("AMainIcon")};
    for (int i = 1; i <= 12; ++i)
        names << u"Icon"_qs + QString::number(i);
    for (int i = 1; i <= 16; ++i)
        names << QStringLiteral("z%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

QImage DrawCategoryButton(int category, TButtonLook look, int scale)
{
    const TCategoryInfo& info = Categories[category];
    QImage image = NewCanvas(QSize(171, 32), scale);
    QPainter p(&image);
    BeginSmooth(p);
    // The half-pixel insets put the 1-pixel outline on pixel centres at 1x inside the 171 x 32
    // logical canvas.
    const QRectF box = LogicalRect(image).adjusted(2.5, 1.5, -2.5, -1.5);
    const QColor ink = DrawTile(p, box, 8, info.Colours, look);
    const QColor iconColour = look == TButtonLook::Selected ? ink : info.Colours.To;
    p.setFont(BrandFont(13, QFont::Bold));
    const QString caption = QString::fromUtf16(info.Caption);
    const qreal textWidth = p.fontMetrics().horizontalAdvance(caption);
    // Centres the group of a 20-pixel pictogram, an 8-pixel gap and the caption: a 40-pixel
    // caption makes the group 68 wide, starting 34 left of the tile centre.
    const qreal groupLeft = box.center().x() - (20 + 8 + textWidth) / 2;
    DrawPictogram(p, info.Kind, QRectF(groupLeft, box.center().y() - 10, 20, 20), iconColour);
    p.setPen(ink);
    p.drawText(QRectF(groupLeft + 28, box.top(), textWidth + 4, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               caption);
    return image;
}

QImage DrawFormatButton(int formatIndex, TButtonLook look, int scale)
{
    const TFormatInfo& info = Formats[formatIndex];
    const TCategoryInfo& category = Categories[info.Category];
    QImage image = NewCanvas(QSize(62, 57), scale);
    QPainter p(&image);
    BeginSmooth(p);
    const QRectF box = LogicalRect(image).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor ink = DrawTile(p, box, 8, category.Colours, look);
    const QColor iconColour = look == TButtonLook::Selected ? ink : category.Colours.To;
    // A 26-pixel pictogram centred 5 pixels below the tile's top; the caption below takes the
    // 17-pixel band from 33 to 50.
    DrawPictogram(p, info.Kind, QRectF(box.center().x() - 13, box.top() + 5, 26, 26), iconColour);
    p.setPen(ink);
    // Long captions such as "BlackBerry" shrink one pixel at a time from 12 pixels, no lower than
    // 8, to fit the 2-pixel-inset width.
    DrawFittedText(p, QRectF(box.left() + 2, box.top() + 33, box.width() - 4, 17),
                   QString::fromUtf16(info.Caption), BrandFont(12, QFont::Bold), Qt::AlignCenter, 8);
    return image;
}

QImage DrawAudioIcon(int scale)
{
    QImage image = NewCanvas(QSize(118, 78), scale);
    QPainter p(&image);
    BeginSmooth(p);
    const QRectF card = LogicalRect(image).adjusted(2, 2, -2, -3);
    // Spread 2 and alpha 40 give two rings: alpha 18 inside and 4 outside.
    DrawSoftShadow(p, card, 10, 2, 40, 1);
    const QPainterPath path = RoundedRect(card, 10);
    FillDiagonal(p, path, Categories[2].Colours);
    p.setClipPath(path);
    DrawBubbles(p, card, QColor(255, 255, 255, 22));
    p.setClipping(false);
    DrawPictogram(p, TPictogram::Note, QRectF(card.left() + 14, card.center().y() - 22, 44, 44), Qt::white);
    DrawPictogram(p, TPictogram::Wave, QRectF(card.right() - 56, card.center().y() - 21, 42, 42),
                  QColor(255, 255, 255, 200));
    return image;
}

void PaintAppIcon(QPainter& painter, int iconIndex)
{
    BeginSmooth(painter);
    // A 56-unit tile in the 64-unit square: with shadow spread 3 and offset 1.5 the outer ring
    // reaches from 1 to 63.5 units, so the shadow stays inside the icon.
    const QRectF box(4, 3, 56, 56);
    DrawSoftShadow(painter, box, 13, 3, 50, 1.5);
    DrawBrandMark(painter, box, IconColours(iconIndex));
}

QImage DrawAppIcon(int iconIndex, int size)
{
    QImage image = NewCanvas(QSize(size, size));
    QPainter p(&image);
    // The drawing is always made in 64 units: size 16 scales it by 0.25, size 256 by 4; the canvas
    // keeps pixel ratio 1, so size is the pixel size.
    const qreal scale = qreal(size) / AppIconUnits;
    p.scale(scale, scale);
    PaintAppIcon(p, iconIndex);
    return image;
}

namespace {

std::vector<std::pair<QString, QImage>> FormPictures(int scale)
{
    std::vector<std::pair<QString, QImage>> files;
    // Per scale this yields 3 categories by 3 looks, 24 formats by 3 looks, the audio thumbnail
    // and 29 icons: 111 pictures.
    constexpr TButtonLook looks[] = {TButtonLook::Normal, TButtonLook::Hover, TButtonLook::Selected};
    const QStringList categories = CategoryNames();
    for (int i = 0; i < categories.size(); ++i)
        for (TButtonLook look : looks)
            files.emplace_back(u"cat_"_qs + categories[i] + LookSuffix(look) + u".png"_qs,
                               DrawCategoryButton(i, look, scale));
    const QStringList formats = FormatNames();
    for (int i = 0; i < formats.size(); ++i)
        for (TButtonLook look : looks)
            files.emplace_back(u"fmt_"_qs + formats[i] + LookSuffix(look) + u".png"_qs,
                               DrawFormatButton(i, look, scale));
    files.emplace_back(QStringLiteral("audioicon.png"), DrawAudioIcon(scale));
    const QStringList icons = IconNames();
    for (int i = 0; i < icons.size(); ++i)
        files.emplace_back(u"icons/"_qs + icons[i] + u".png"_qs, DrawAppIcon(i, AppIconUnits * scale));
    return files;
}

} // namespace

bool WriteFormPictures(const QString& folder)
{
    const QDir dir(folder);
    // SaveImage only opens the file, so the "icons" subfolder, and with it the folder itself, is
    // made first.
    if (!QDir().mkpath(dir.filePath(QStringLiteral("icons"))))
        return false;
    bool ok = true;
    for (int scale : PictureScales)
        for (const auto& [name, image] : FormPictures(scale))
            ok = SaveImage(image, dir.filePath(ScaledFileName(name, scale))) && ok;
    return ok;
}
