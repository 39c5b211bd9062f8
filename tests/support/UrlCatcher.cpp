/*
 * Routes each given scheme's URLs to the Open slot while the object lives, appending them to
 * Opened in order.
 */
#include "UrlCatcher.h"

#include <QDesktopServices>

TUrlCatcher::TUrlCatcher(const QStringList& schemes) : m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

TUrlCatcher::~TUrlCatcher()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TUrlCatcher::Open(const QUrl& url)
{
    Opened << url;
}
