#pragma once
// Resolves a link by running the link extractor (yt-dlp) as a separate process and reading its
// JSON answer: the way to follow the service as it answers today, since its pages and the signing
// of its stream addresses change every few weeks and the extractor is kept current for that.
//
// Threads: main thread only (see TLinkResolver); the process is watched from the event loop.

#include "LinkResolver.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QProcess;

// The video from the extractor's answer; false with a reason when the answer is not usable.
// Formats that are not plain http/https downloads (HLS, DASH segments) are left out.
bool ParseExtractorAnswer(const QByteArray& json, TResolvedVideo& video, std::string& reason);

class TExtractorResolver final : public QObject, public TLinkResolver
{
    Q_OBJECT
public:
    static constexpr int64_t MaxAnswerBytes = 16 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 60000;

    // `program`: the extractor's path, empty when none was found (every link then fails).
    explicit TExtractorResolver(std::string program, int timeoutMs = DefaultTimeoutMs);
    ~TExtractorResolver() override;

    void Resolve(const std::string& link) override;
    void Abort() override;
    void Close() override;
    bool Busy() const override { return m_process != nullptr; }
    std::string Name() const override { return "extractor"; }

private:
    void ReadOutput();
    void ProcessEnded(int exitCode, bool crashed);
    void Fail(const std::string& reason);
    // Ends the process at once and waits for it, so no zombie stays behind.
    void Kill();
    std::string LastErrorLine() const;

    std::string m_program;
    int m_timeoutMs;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_errors;
    QTimer m_timer;
    bool m_aborting = false;
    bool m_closed = false;
};
