/*
 * Names and parses the resolver kinds, finds the extractor program, and builds the resolver for a
 * run from the settings. In auto mode the extractor is used only when it is found and the host is
 * the default one; otherwise the page resolver is built.
 */
#include "ResolverChoice.h"

#include "ExtractorResolver.h"
#include "PageResolver.h"
#include "ServiceLinks.h"

#include <QFileInfo>
#include <QStandardPaths>

std::optional<TResolverKind> ParseResolverKind(const std::string& text)
{
    const QString name = QString::fromStdString(text).toLower();
    // Matching goes through ResolverKindName, so the accepted texts are exactly the names it
    // returns; letter case is folded by lowering the input.
    for (const TResolverKind kind : {TResolverKind::rkAuto, TResolverKind::rkPage, TResolverKind::rkExtractor})
        if (name == QLatin1String(ResolverKindName(kind)))
            return kind;
    return std::nullopt;
}

const char* ResolverKindName(TResolverKind kind)
{
    switch (kind)
    {
    case TResolverKind::rkPage:
        return "page";
    case TResolverKind::rkExtractor:
        return "extractor";
    case TResolverKind::rkAuto:
        break;
    }
    // rkAuto and any value outside the enum both fall through to "auto".
    return "auto";
}

std::string FindExtractor(const std::string& configured)
{
    const QString name = QString::fromStdString(configured.empty() ? std::string("yt-dlp") : configured);
    // A name containing a slash is checked directly as a file; a bare name is searched on PATH. An
    // empty setting uses the default name.
    if (name.contains(u'/'))
    {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath().toStdString() : std::string();
    }
    return QStandardPaths::findExecutable(name).toStdString();
}

std::unique_ptr<TLinkResolver> MakeResolver(const TResolverSettings& settings)
{
    const std::string extractor = FindExtractor(settings.ExtractorPath);
    bool useExtractor = settings.Kind == TResolverKind::rkExtractor;
    if (settings.Kind == TResolverKind::rkAuto)
        useExtractor = !extractor.empty() && settings.ServiceHost == DefaultVideoServiceHost;
    if (useExtractor)
        return std::make_unique<TExtractorResolver>(extractor, settings.ExtractorTimeoutMs);
    return std::make_unique<TPageResolver>(settings.ServiceHost, settings.ReceiveTimeoutMs);
}
