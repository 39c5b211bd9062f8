/*
 * Builds paths under the program folder's "pictures" folder and loads form pictures and edition
 * icons from them.
 */
#include "FormPictures.h"

#include "ScreenPictures.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QFileInfo>

QPixmap FormPicture(const QString& name, qreal devicePixelRatio)
{
    return LoadScreenPicture(ToQ(ProgramFolder()) + u"pictures/" + name + u".png", devicePixelRatio);
}

QIcon EditionIcon(const QString& iconName)
{
    const QString file = ToQ(ProgramFolder()) + u"pictures/icons/" + iconName + u".png";
    // An empty name would otherwise point at "icons/.png".
    if (iconName.isEmpty() || !QFileInfo::exists(file))
        return {};
    // QIcon picks up the @2x twin beside the file by itself.
    return QIcon(file);
}

void SetFormButtonPictures(TImageButton& button, const QString& name)
{
    // The button's screen ratio decides whether LoadScreenPicture uses the @2x twin.
    const qreal ratio = button.devicePixelRatioF();
    // Loaded once because both the pressed and the disabled state show it.
    const QPixmap selected = FormPicture(name + u"_sel", ratio);
    button.SetPicture(TImageButton::bsNormal, FormPicture(name, ratio));
    button.SetPicture(TImageButton::bsHover, FormPicture(name + u"_hover", ratio));
    button.SetPicture(TImageButton::bsPressed, selected);
    button.SetPicture(TImageButton::bsDisabled, selected);
}
