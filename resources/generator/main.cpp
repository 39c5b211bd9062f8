// Draws every picture and writes the completion sounds of the program into the folder beside
// the executable. Usage: vx_makepictures <output folder> [--preview <folder>]
// Runs without a display (offscreen platform); the output is the same on every run.

#include "Chimes.h"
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && !(args.size() == 4 && args[2] == u"--preview"_qs)) {
        std::fprintf(stderr, "usage: vx_makepictures <output folder> [--preview <folder>]\n");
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
