#include "FormPictures.h"

#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QFileInfo>

QPixmap FormPicture(const QString& name)
{
    return QPixmap(ToQ(ProgramFolder()) + u"pictures/" + name + u".png");
}

QIcon EditionIcon(const QString& iconName)
{
    const QString file = ToQ(ProgramFolder()) + u"pictures/icons/" + iconName + u".png";
    if (iconName.isEmpty() || !QFileInfo::exists(file))
        return {};
    return QIcon(file);
}

void SetFormButtonPictures(TImageButton& button, const QString& name)
{
    const QPixmap selected = FormPicture(name + u"_sel");
    button.SetPicture(TImageButton::bsNormal, FormPicture(name));
    button.SetPicture(TImageButton::bsHover, FormPicture(name + u"_hover"));
    button.SetPicture(TImageButton::bsPressed, selected);
    button.SetPicture(TImageButton::bsDisabled, selected);
}
