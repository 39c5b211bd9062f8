#pragma once
// Pictures that belong to the program's forms rather than to a skin (category and format
// buttons, the audio icon of the input list, the application icons). They are generated at
// build time into the "pictures" folder beside the executable.

#include <QIcon>
#include <QPixmap>
#include <QString>

// ProgramFolder() + "pictures/" + name + ".png"; a null pixmap when the file is missing.
QPixmap FormPicture(const QString& name);
// ProgramFolder() + "pictures/icons/" + iconName + ".png"; a null icon when missing.
QIcon EditionIcon(const QString& iconName);
