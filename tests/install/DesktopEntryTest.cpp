// The desktop's view of the program: the entry's MIME types are those of the files the input list
// accepts (no more, no fewer), and the icon theme holds the icon at every size, the scalable one
// drawing the same picture.

#include "InputFileProbe.h"

#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace
{
// VX_TEST_SOURCE_DIR is a string macro, and adjacent literals join it and the suffix into one
// path.
const QString DesktopEntry = QStringLiteral(VX_TEST_SOURCE_DIR "/resources/desktop/com.example.vantorix.Vantorix.desktop");
const QString IconTheme = QStringLiteral(VX_TEST_THEME_DIR);

// The extensions of the open dialog's "All Supported Formats", lower case without the dot.
QSet<QString> AcceptedExtensions()
{
    // InputOpenDialogFilter is split on '|', and field 1, the second one, is the pattern list of
    // the first filter. For example, "All|*.AVI;*.MP4|..." gives "*.AVI;*.MP4".
    const QString patterns = QString::fromLatin1(InputOpenDialogFilter).section(u'|', 1, 1);
    QSet<QString> extensions;
    // SkipEmptyParts ignores a trailing ';'. mid(2) drops the leading "*.", so "*.AVI" becomes
    // "avi", and spellings that differ only in case collapse into one set entry.
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
        extensions.insert(pattern.mid(2).toLower()); // "*.AVI"
    return extensions;
}

// An unreadable file or a missing MimeType key yields an empty list, which the first test turns
// into a failed assertion.
QStringList EntryMimeTypes()
{
    QFile file(DesktopEntry);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only the first MimeType= line counts. mid(9) skips that nine-character key, and
    // SkipEmptyParts drops the empty item left by the trailing ';'.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.startsWith(u"MimeType="))
            return line.mid(9).split(u';', Qt::SkipEmptyParts);
    return {};
}

// Maps an alias to the database's canonical name, so listed aliases compare equal to the names
// that mimeTypesForFileName returns.
QString Canonical(const QString& name)
{
    return QMimeDatabase().mimeTypeForName(name).name();
}
} // namespace

// Checks one direction: every accepted extension that the MIME database knows must have at least
// one of its candidate types listed in the entry.
TEST(DesktopEntry, EveryAcceptedExtensionKnownToTheDesktopHasAListedType)
{
    const QMimeDatabase db;
    QSet<QString> listed;
    for (const QString& name : EntryMimeTypes())
        listed.insert(Canonical(name));
    ASSERT_FALSE(listed.isEmpty()) << DesktopEntry.toStdString();
    for (const QString& extension : AcceptedExtensions())
    {
        // A dummy base name is enough, because the database matches on the suffix, and a suffix
        // can yield several types.
        const QList<QMimeType> types = db.mimeTypesForFileName(u"file." + extension);
        if (types.isEmpty())
            continue; // the desktop knows no type for it (".avm", ".dat", ...)
        const bool covered =
            std::any_of(types.begin(), types.end(), [&](const QMimeType& type) { return listed.contains(type.name()); });
        EXPECT_TRUE(covered) << "." << extension.toStdString() << ", e.g. " << types.first().name().toStdString();
    }
}

// Checks the other direction: every listed type must be known, must be an audio, video or
// application type, and must claim at least one accepted extension among its suffixes.
TEST(DesktopEntry, EveryListedTypeIsAMediaTypeOfAnAcceptedExtension)
{
    const QMimeDatabase db;
    const QSet<QString> accepted = AcceptedExtensions();
    for (const QString& name : EntryMimeTypes())
    {
        const QMimeType type = db.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid()) << name.toStdString();
        // The prefix check uses the name as written in the entry, not its canonical form.
        EXPECT_TRUE(name.startsWith(u"audio/") || name.startsWith(u"video/") || name.startsWith(u"application/"))
            << name.toStdString();
        const QStringList suffixes = type.suffixes();
        const bool accepts = std::any_of(suffixes.begin(), suffixes.end(),
                                         [&](const QString& suffix) { return accepted.contains(suffix.toLower()); });
        EXPECT_TRUE(accepts) << name.toStdString() << " (" << suffixes.join(u' ').toStdString() << ")";
    }
}

TEST(DesktopEntry, TheIconComesAtEverySizeAndScalable)
{
    // One PNG per fixed-size theme directory. A missing file loads as a null QImage, whose size
    // fails the comparison.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    {
        const QString file = IconTheme + QStringLiteral("/%1x%1/apps/vantorix.png").arg(size);
        const QImage icon(file);
        EXPECT_EQ(icon.size(), QSize(size, size)) << file.toStdString();
    }

    // The scalable icon, rendered at 256 pixels, is the 256-pixel picture up to antialiasing.
    QSvgRenderer svg(IconTheme + QStringLiteral("/scalable/apps/vantorix.svg"));
    ASSERT_TRUE(svg.isValid());
    // The 64-unit viewBox is rendered onto 256 pixels, which scales it by 4.
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 64, 64));
    QImage rendered(256, 256, QImage::Format_ARGB32_Premultiplied);
    // Starts from transparent, so pixels the SVG leaves untouched compare as zero alpha.
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    svg.render(&painter);
    painter.end();
    // Converted to the rendered image's premultiplied format, so the channels compare like for
    // like.
    const QImage png = QImage(IconTheme + QStringLiteral("/256x256/apps/vantorix.png"))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(png.size(), rendered.size());
    int64_t difference = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const QRgb a = rendered.pixel(x, y);
            const QRgb b = png.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
        }
    // Mean absolute difference per channel across 256 × 256 pixels × 4 channels, which is 262144
    // samples. A total of 786432 gives exactly 3.0 and fails.
    const double meanPerChannel = double(difference) / (256.0 * 256.0 * 4.0);
    EXPECT_LT(meanPerChannel, 3.0);
}
