/*
 * Builds a mock screenshot of one resource folder from pictures already written to disk. main.bmp
 * is loaded, its magenta pixels are cleared to transparent, and it is drawn on a desktop-coloured
 * margin. The logos, caption buttons, title, labels, a sample page of category and format
 * pictures, the two mode pictures and the five bottom buttons are then layered on top, at
 * positions taken from TSkinGeometry. ComposeIconSheet lays the named icons out in a grid of ten
 * per row and puts the audio icon below the grid.
 */
#include "Preview.h"

#include <QDir>
#include <QPainter>

namespace {

// Centres the caption in the box the button picture covers. When `transparent` is set the picture
// is not drawn, but its size still sets the caption box.
void DrawButton(QPainter& p, const QDir& res, const QString& file, QPoint pos, const QString& caption,
                const QColor& captionColor, bool transparent)
{
    const QImage picture(res.filePath(file));
    const QRect box(pos, picture.size());
    if (!transparent)
        p.drawImage(pos, picture);
    p.setPen(captionColor);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    p.drawText(box, Qt::AlignCenter, caption);
}

} // namespace

QImage ComposePreview(const TSkinGeometry& desc, const QString& resFolder, const QString& picturesFolder)
{
    const QDir res(resFolder);
    const QDir pictures(picturesFolder);
    QImage window(res.filePath(QStringLiteral("main.bmp")));
    // ARGB32 lets each scan line be read as QRgb and lets the alpha of each pixel be set directly.
    window = window.convertToFormat(QImage::Format_ARGB32);
    // Pure magenta, with the alpha byte masked off, marks the outside of the window shape; writing
    // 0 makes those pixels fully transparent.
    for (int y = 0; y < window.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(window.scanLine(y));
        for (int x = 0; x < window.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
    }

    // The extra 40 pixels give a 20-pixel margin on every side, matching the translate below.
    QImage canvas(window.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x7A, 0x86, 0x94)); // a desktop behind the window
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(20, 20);
    p.drawImage(0, 0, window);
    p.drawImage(0, 0, QImage(res.filePath(QStringLiteral("toplogo.png"))));
    p.drawImage(desc.LeftLogoPos, QImage(res.filePath(QStringLiteral("leftlogo.png"))));
    // Only minimise state 1 (normal) and close state 2 (mouse over) are shown, as samples of both.
    if (desc.CaptionButtonsShown) {
        p.drawImage(desc.MinPos, QImage(res.filePath(QStringLiteral("min_1.bmp"))));
        p.drawImage(desc.ClosePos, QImage(res.filePath(QStringLiteral("close_2.bmp"))));
    }

    const bool dark = desc.Body == TBody::Dark;
    // Skin 3 has a dark body and draws its title in normal weight; every other skin uses bold.
    QFont title(QStringLiteral("DejaVu Sans"), 10, dark && desc.Skin == 3 ? QFont::Normal : QFont::Bold);
    p.setFont(title);
    p.setPen(dark ? Qt::white : QColor(0x1F, 0x2A, 0x37));
    // drawText at a point places the text baseline, so the 14-pixel offset moves the text down
    // from TitlePos to a baseline.
    p.drawText(desc.TitlePos + QPoint(0, 14), QStringLiteral("Select the output format and the folder."));

    const QColor labelColor = dark ? Qt::white : QColor(128, 128, 128);
    p.setPen(labelColor);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    // Skin 3 sets LabelsTop to 165. The other skins place the labels 4 pixels under the left logo:
    // for skin 0 that is 74 + 400 + 4 = 478, giving baselines at 489 and 504.
    const int labelsTop = desc.LabelsTop >= 0 ? desc.LabelsTop : desc.LeftLogoPos.y() + desc.LeftLogo.height() + 4;
    p.drawText(QPoint(desc.LeftLogoPos.x() + 12, labelsTop + 11), QStringLiteral("Version: 1.0.0"));
    p.drawText(QPoint(desc.LeftLogoPos.x() + 12, labelsTop + 26), QStringLiteral("more free tools..."));

    // A sample output page: category and format buttons.
    const QPoint page = desc.PageArea.topLeft();
    p.setPen(QColor(0x1F, 0x2A, 0x37));
    p.drawText(page + QPoint(18, 20), QStringLiteral("Convert to:"));
    const char16_t* categories[] = {u"cat_video_sel", u"cat_device", u"cat_audio_hover"};
    // The _sel and _hover picture names show the selected and hover states beside a plain one.
    for (int k = 0; k < 3; ++k)
        p.drawImage(page + QPoint(18 + k * 171, 30), QImage(pictures.filePath(QString::fromUtf16(categories[k]) + u".png"_qs)));
    const char16_t* formats[] = {u"fmt_avi", u"fmt_mp4_sel", u"fmt_flv", u"fmt_swf", u"fmt_mpeg", u"fmt_rm",
                                 u"fmt_wmv_hover", u"fmt_mov", u"fmt_3gp", u"fmt_ipod", u"fmt_iphone",
                                 u"fmt_appletv", u"fmt_psp", u"fmt_blackberry", u"fmt_mobilephone", u"fmt_ipad",
                                 u"fmt_wav", u"fmt_mp3", u"fmt_wma", u"fmt_ogg", u"fmt_aac", u"fmt_m4a",
                                 u"fmt_flac", u"fmt_mp2"};
    // Eight formats per row, on a 64-pixel column step and a 60-pixel row step. For example, k =
    // 10 falls in column 2, row 1, at page + (138, 135).
    for (int k = 0; k < 24; ++k)
        p.drawImage(page + QPoint(10 + (k % 8) * 64, 75 + (k / 8) * 60),
                    QImage(pictures.filePath(QString::fromUtf16(formats[k]) + u".png"_qs)));
    p.drawImage(page + QPoint(20, 265), QImage(res.filePath(QStringLiteral("downloadyoutube.png"))));
    p.drawImage(page + QPoint(260, 265), QImage(res.filePath(QStringLiteral("youtubeconvert.png"))));

    // On skin 3 only the captions are drawn, in white, over the dark band.
    const bool transparent = desc.Skin == 3;
    const QColor caption = transparent ? Qt::white : QColor(0, 0, 0);
    const char16_t* captions[] = {u"Help", u"Log", u"< Back", u"Next >", u"Exit"};
    // Back uses state 4 (disabled) and gets a grey caption, and Next uses state 3 (pressed), so
    // one preview shows every state.
    const char16_t* states[] = {u"bottom_1.bmp", u"bottom_2.bmp", u"bottom_4.bmp", u"bottom_3.bmp", u"bottom_1.bmp"};
    for (int k = 0; k < 5; ++k)
        DrawButton(p, res, QString::fromUtf16(states[k]), QPoint(desc.BottomLefts[k], desc.BottomTop),
                   QString::fromUtf16(captions[k]), k == 2 ? QColor(140, 140, 140) : caption, transparent);
    return canvas;
}

QImage ComposeIconSheet(const QString& picturesFolder, const QStringList& iconNames)
{
    const QDir pictures(picturesFolder);
    constexpr int perRow = 10;
    // Rounds up, so 23 icons give 3 rows. The 100 extra pixels below the grid hold the audio icon,
    // which is drawn 12 pixels under the last row.
    const int rows = int((iconNames.size() + perRow - 1) / perRow);
    QImage sheet(QSize(perRow * 72 + 8, rows * 72 + 100), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xF0, 0xF2, 0xF5));
    QPainter p(&sheet);
    for (int i = 0; i < iconNames.size(); ++i)
        p.drawImage(QPoint(8 + (i % perRow) * 72, 8 + (i / perRow) * 72),
                    QImage(pictures.filePath(u"icons/"_qs + iconNames[i] + u".png"_qs)));
    p.drawImage(QPoint(8, rows * 72 + 12), QImage(pictures.filePath(QStringLiteral("audioicon.png"))));
    return sheet;
}
