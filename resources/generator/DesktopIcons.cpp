/*
 * Writes one application icon into a hicolor-style theme folder: a PNG per size through
 * DrawAppIcon and SaveImage, plus an SVG recorded from the same PaintAppIcon drawing.
 */
#include "DesktopIcons.h"

#include "Chimes.h"
#include "FormArt.h"
#include "PaintKit.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSvgGenerator>

namespace {

QByteArray ScalableIcon(int iconIndex, const QString& title)
{
    QBuffer svg;
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(AppIconUnits, AppIconUnits));
    generator.setViewBox(QRect(0, 0, AppIconUnits, AppIconUnits));
    generator.setTitle(title);
    QPainter painter(&generator);
    PaintAppIcon(painter, iconIndex);
    // Ending the painter completes the SVG document, so the buffer is read only after this.
    painter.end();
    return svg.data();
}

} // namespace

bool WriteDesktopIcons(const QString& themeFolder, int iconIndex, const QString& fileName)
{
    const QDir theme(themeFolder);
    bool ok = true;
    for (int size : DesktopIconSizes) {
        const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(size));
        // The save runs before "&& ok", so one failed size does not skip the rest; "%1x%1" gives
        // e.g. "48x48/apps".
        ok = QDir().mkpath(folder) && SaveImage(DrawAppIcon(iconIndex, size), folder + u'/' + fileName + u".png"_qs) && ok;
    }
    const QString scalable = theme.filePath(QStringLiteral("scalable/apps"));
    return QDir().mkpath(scalable) &&
           WriteFileAtomically(scalable + u'/' + fileName + u".svg"_qs, ScalableIcon(iconIndex, fileName)) && ok;
}
