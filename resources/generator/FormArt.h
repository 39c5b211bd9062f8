#pragma once
// Pictures of the program's forms, in one neutral theme: category and format buttons of the
// output page, the audio thumbnail of the input list and the application icons.

#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;

enum class TButtonLook
{
    Normal,
    Hover,
    Selected
};

// Format button names, in the output page's order (video, device, audio).
QStringList FormatNames();
// Category button names: "video", "device", "audio".
QStringList CategoryNames();
// Application icon names of the edition table.
QStringList IconNames();

// Drawn at `scale` (see PictureScales) in the same logical size.
QImage DrawCategoryButton(int category, TButtonLook look, int scale = 1);
QImage DrawFormatButton(int formatIndex, TButtonLook look, int scale = 1);
QImage DrawAudioIcon(int scale = 1);

// The application icons are drawn on a square of this many units, whatever size they are made in.
inline constexpr int AppIconUnits = 64;
// Paints icon `iconIndex` of IconNames() into the square (0, 0, AppIconUnits, AppIconUnits) of the
// painter's coordinates; scale the painter for other sizes.
void PaintAppIcon(QPainter& painter, int iconIndex);
QImage DrawAppIcon(int iconIndex, int size = AppIconUnits);

// Writes every form picture into `folder` ("cat_*", "fmt_*", "audioicon.png", "icons/*") at
// every scale.
bool WriteFormPictures(const QString& folder);
