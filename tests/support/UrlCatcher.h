#pragma once
// Catches what the program opens with the desktop's default handler (QDesktopServices), so a
// test can check the address without a browser starting. Handles the given URL schemes while it
// lives. Main thread only.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit TUrlCatcher(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                       QStringLiteral("file"), QStringLiteral("mailto")});
    ~TUrlCatcher() override;

    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url);

private:
    QStringList m_schemes;
};
