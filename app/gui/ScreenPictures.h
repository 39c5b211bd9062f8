#pragma once
// Pictures for the screen they are shown on. Every picture beside the program has a twin of twice
// its size, "<name>@2x.png" (Qt's naming), drawn for high-resolution screens; loading it there
// keeps the skin sharp instead of showing its 1x pixels enlarged. Main thread only.

#include <QPixmap>
#include <QString>

// The file of the picture drawn at `scale` times the size: "main.bmp" at 2 is "main@2x.png".
QString ScaledPictureFile(const QString& file, int scale);

enum class TPictureKey
{
    None,
    Magenta // RGB 255,0,255 is transparent (the shaped window and its bitmaps)
};

// `file` for a screen of `devicePixelRatio`. Above 1 it is the @2x twin when there is one,
// resampled smoothly to the exact ratio when that is not 2 (1.5, 1.75...), so it is drawn pixel
// for pixel; the pixmap carries that ratio, and its device-independent size is the 1x size. The
// key colour is cleared before resampling, so it leaves no pink edge. Without a twin it is the 1x
// picture (enlarged by Qt when drawn); null when neither file can be read.
QPixmap LoadScreenPicture(const QString& file, qreal devicePixelRatio, TPictureKey key = TPictureKey::None);
