#pragma once
// Pictures that belong to the program's forms rather than to a skin (category and format
// buttons, the audio icon of the input list, the application icons). They are generated at
// build time into the "pictures" folder beside the executable:
//   "cat_video", "cat_device", "cat_audio"     category buttons, 171 x 32
//   "fmt_<format>" (avi ... 3gp, ipod ... ipad,  format buttons, 62 x 57; format names in lower
//    wav ... mp2)                               case, e.g. "fmt_mobilephone", "fmt_appletv"
//   each of these also as "<name>_hover" (mouse over) and "<name>_sel" (selected)
//   "audioicon"                                 thumbnail of audio-only files, 118 x 78
//   "icons/<IconName>"                          application icons, 64 x 64
// each at twice the size too, as "<name>@2x.png", for high-resolution screens.
// Main thread only.

#include <QIcon>
#include <QPixmap>
#include <QString>

class TImageButton;

// ProgramFolder() + "pictures/" + name + ".png" for a screen of `devicePixelRatio`
// (LoadScreenPicture); a null pixmap when the file is missing.
QPixmap FormPicture(const QString& name, qreal devicePixelRatio = 1.0);
// ProgramFolder() + "pictures/icons/" + iconName + ".png", with its @2x twin; a null icon when missing.
QIcon EditionIcon(const QString& iconName);
// Gives a category or format button its pictures for the button's screen: `name` when normal, "<name>_hover" under the
// mouse, "<name>_sel" when pressed or disabled (a selected button is disabled).
void SetFormButtonPictures(TImageButton& button, const QString& name);
