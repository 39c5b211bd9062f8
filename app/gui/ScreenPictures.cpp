/*
 * Loads screen pictures for a device pixel ratio, preferring the "@2x" twin on denser screens and
 * scaling it to the exact ratio. It can optionally turn key-coloured pixels transparent.
 */
#include "ScreenPictures.h"

#include <QImage>

namespace
{
constexpr QRgb MagentaKey = 0xFFFF00FF;

QImage ReadPicture(const QString& file, TPictureKey key)
{
    QImage image(file);
    // A failed load or TPictureKey::None returns the image untouched.
    if (image.isNull() || key == TPictureKey::None)
        return image;
    // In premultiplied ARGB a value of 0 is fully transparent, and only pixels equal to
    // MagentaKey, including its alpha, are replaced.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
    {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == MagentaKey)
                line[x] = 0;
    }
    return image;
}
} // namespace

QString ScaledPictureFile(const QString& file, int scale)
{
    if (scale == 1)
        return file;
    const qsizetype dot = file.lastIndexOf(u'.');
    const qsizetype slash = file.lastIndexOf(u'/');
    const QString stem = dot > slash ? file.left(dot) : file;
    return stem + u'@' + QString::number(scale) + u"x.png";
}

QPixmap LoadScreenPicture(const QString& file, qreal devicePixelRatio, TPictureKey key)
{
    if (devicePixelRatio > 1.0)
    {
        QImage twin = ReadPicture(ScaledPictureFile(file, 2), key);
        if (!twin.isNull())
        {
            // At ratio 1.5 a 124x114 twin is scaled by 0.75 to 93x86.
            if (!qFuzzyCompare(devicePixelRatio, 2.0))
                twin = twin.scaled((QSizeF(twin.size()) * (devicePixelRatio / 2)).toSize(), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
            twin.setDevicePixelRatio(devicePixelRatio);
            return QPixmap::fromImage(twin);
        }
    }
    // Ratio 1 or below, or no twin: the 1x file.
    return QPixmap::fromImage(ReadPicture(file, key));
}
