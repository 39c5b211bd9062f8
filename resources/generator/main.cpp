// Draws every picture and writes the completion sounds of the program into the folder beside
// the executable, or draws the desktop's icons of the program into an icon theme folder.
// Usage: vx_makepictures <output folder> [--preview <folder>]
//        vx_makepictures --desktop-icons <theme folder> <icon name> <file name>
// Runs without a display (offscreen platform); the output is the same on every run.

#include "Chimes.h"
#include "DesktopIcons.h"
#include "FormArt.h"
#include "Preview.h"
#include "SkinArt.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

bool WriteSounds(const QDir& out)
{
    const QString folder = out.filePath(QStringLiteral("sounds"));
    if (!QDir().mkpath(folder))
        return false;
    const QDir sounds(folder);
    const bool done = WriteFileAtomically(sounds.filePath(QStringLiteral("done.wav")), DoneChimeWav());
    const bool fail = WriteFileAtomically(sounds.filePath(QStringLiteral("fail.wav")), FailChimeWav());
    return done && fail;
}

bool WritePreviews(const QDir& out, const QString& previewFolder)
{
    if (!QDir().mkpath(previewFolder))
        return false;
    bool ok = true;
    for (const TSkinGeometry& desc : SkinGeometrys()) {
        const QImage preview = ComposePreview(desc, out.filePath(u"sounds/"_qs + desc.Folder),
                                              out.filePath(QStringLiteral("pictures")));
        ok = SaveImage(preview, QDir(previewFolder).filePath(u"preview_"_qs + desc.Folder + u".png"_qs)) && ok;
    }
    const QImage sheet = ComposeIconSheet(out.filePath(QStringLiteral("pictures")), IconNames());
    return SaveImage(sheet, QDir(previewFolder).filePath(QStringLiteral("preview_icons.png"))) && ok;
}

// The icon of the edition table named `iconName` as the desktop's icon `fileName`.
int WriteDesktopIconTheme(const QString& themeFolder, const QString& iconName, const QString& fileName)
{
    const int index = IconNames().indexOf(iconName);
    if (index < 0) {
        std::fprintf(stderr, "vx_makepictures: no icon %s\n", qPrintable(iconName));
        return 2;
    }
    if (!WriteDesktopIcons(themeFolder, index, fileName)) {
        std::fprintf(stderr, "vx_makepictures: cannot write into %s\n", qPrintable(themeFolder));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"--desktop-icons"_qs)
        return WriteDesktopIconTheme(args[2], args[3], args[4]);
    if (args.size() != 2 && !(args.size() == 4 && args[2] == u"--preview"_qs)) {
        std::fprintf(stderr, "usage: vx_makepictures <output folder> [--preview <folder>]\n"
                             "       vx_makepictures --desktop-icons <theme folder> <icon name> <file name>\n");
        return 2;
    }
    LoadBrandFonts();
    const QDir out(args[1]);

    bool ok = WriteSounds(out);
    for (const TSkinGeometry& desc : SkinGeometrys())
        ok = WriteSkinFolder(desc, out.filePath(u"sounds/"_qs + desc.Folder)) && ok;
    ok = WriteFormPictures(out.filePath(QStringLiteral("pictures"))) && ok;
    if (ok && args.size() == 4)
        ok = WritePreviews(out, args[3]);
    if (!ok) {
        std::fprintf(stderr, "vx_makepictures: cannot write into %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
