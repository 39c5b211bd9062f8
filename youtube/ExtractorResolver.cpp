/*
 * Runs the link extractor as a child process, one link at a time, and turns its JSON answer into a
 * TResolvedVideo. Resolve starts the process and a single-shot timer. The output and error
 * handlers fill two buffers, and ProcessEnded parses them once the process ends, then reports
 * through Events. Kill ends the process with its signals detached, so nothing more arrives from
 * it. Abort leaves the signals connected, so ProcessEnded reports Aborted. After Close, m_closed
 * holds back Failed, Resolved and Aborted, and a held m_process is what marks the resolver busy.
 */
#include "ExtractorResolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace
{
// Strings pass through unchanged. Numbers become text with up to 15 significant digits, so 1080
// gives "1080" and 0.5 gives "0.5". Any other JSON value, a missing one included, gives an empty
// string.
std::string Text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().toStdString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15).toStdString();
    return {};
}

bool IsPlainDownload(const std::string& protocol)
{
    // Any other protocol name, a segmented or manifest one for instance, makes ReadFormat drop the
    // format.
    return protocol == "http" || protocol == "https";
}

// A codec field says "none" when the stream lacks that kind; missing means unknown (assumed there).
bool Carries(const QJsonObject& format, const char* field)
{
    return format.value(QLatin1String(field)).toString() != QStringLiteral("none");
}

void ReadHeaders(const QJsonObject& headers, TResolvedStream& stream)
{
    for (auto it = headers.begin(); it != headers.end(); ++it)
    {
        const std::string name = it.key().toStdString();
        // A value that is neither string nor number becomes empty and still yields a "Name: "
        // line.
        const std::string value = Text(it.value());
        // A header line must stay one line: the answer is not trusted.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        // The agent is matched without regard to case and kept apart from the other lines, because
        // TResolvedStream holds it in its own field.
        if (it.key().compare(QStringLiteral("User-Agent"), Qt::CaseInsensitive) == 0)
            stream.UserAgent = value;
        else
            stream.Headers.push_back(name + ": " + value);
    }
}

int64_t Size(const QJsonObject& format)
{
    // The exact size wins. The approximate one is used only when the exact field is missing, zero
    // or negative. Values of 1e15 or more are refused so the cast stays in range, and then 0
    // (unknown) is returned.
    for (const char* field : {"filesize", "filesize_approx"})
    {
        const double size = format.value(QLatin1String(field)).toDouble(0);
        if (size > 0 && size < 1e15)
            return static_cast<int64_t>(size);
    }
    return 0;
}

void ReadFormat(const QJsonObject& format, TResolvedVideo& video)
{
    bool numeric = false;
    // The format id becomes the itag key, so it must read as a whole number. An id with any
    // non-digit text fails toInt, and the format is dropped.
    const int itag = QString::fromStdString(Text(format.value(QStringLiteral("format_id")))).toInt(&numeric);
    const std::string url = Text(format.value(QStringLiteral("url")));
    // A format is dropped when its id is not a positive integer, when it has no url, or when its
    // protocol is not plain http or https.
    if (!numeric || itag <= 0 || url.empty() || !IsPlainDownload(Text(format.value(QStringLiteral("protocol")))))
        return;
    TResolvedStream stream;
    stream.URL = url;
    stream.Extension = Text(format.value(QStringLiteral("ext")));
    stream.HasVideo = Carries(format, "vcodec");
    stream.HasAudio = Carries(format, "acodec");
    stream.Width = format.value(QStringLiteral("width")).toInt(0);
    stream.Height = format.value(QStringLiteral("height")).toInt(0);
    stream.FileSize = Size(format);
    const double chunk =
        format.value(QStringLiteral("downloader_options")).toObject().value(QStringLiteral("http_chunk_size")).toDouble(0);
    // Example: 10485760 becomes a ChunkSize of 10485760. A value below 1 or of 1e15 and more gives
    // 0, which means one request.
    stream.ChunkSize = chunk >= 1 && chunk < 1e15 ? static_cast<int64_t>(chunk) : 0;
    ReadHeaders(format.value(QStringLiteral("http_headers")).toObject(), stream);
    // When two formats share an itag, the later one in the array replaces the earlier.
    video.Streams[itag] = std::move(stream);
}
} // namespace

// The caller's video is reset only after the JSON parses. After a parse failure it is untouched;
// after the no-stream failure it holds the title and identifier but no streams.
bool ParseExtractorAnswer(const QByteArray& json, TResolvedVideo& video, std::string& reason)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
    {
        reason = "The link extractor's answer is not a JSON object";
        return false;
    }
    const QJsonObject answer = document.object();
    video = {};
    video.Title = Text(answer.value(QStringLiteral("title")));
    video.Identifier = Text(answer.value(QStringLiteral("id")));
    // A formats field that is missing or not an array iterates as empty, which ends in the
    // no-stream failure.
    for (const QJsonValue& format : answer.value(QStringLiteral("formats")).toArray())
        ReadFormat(format.toObject(), video);
    if (video.Streams.empty())
    {
        reason = "The link extractor found no stream that can be downloaded";
        return false;
    }
    return true;
}

TExtractorResolver::TExtractorResolver(std::string program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Kill();
        // The seconds are truncated: the default 60000 ms reads "60 s", while 1500 ms would read
        // "1 s".
        Fail("The link extractor gave no answer within " + std::to_string(m_timeoutMs / 1000) + " s");
    });
}

TExtractorResolver::~TExtractorResolver()
{
    Close();
}

void TExtractorResolver::Resolve(const std::string& link)
{
    // A second Resolve while a process runs, or any Resolve after Close, is ignored and reports
    // nothing.
    if (m_process || m_closed)
        return;
    if (m_program.empty())
    {
        // Reported from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this] { Fail("No link extractor found: install yt-dlp, or set ExtractorPath"); },
            Qt::QueuedConnection);
        return;
    }
    // The buffers of the previous link are cleared only here, at the next start.
    m_output.clear();
    m_errors.clear();
    m_aborting = false;
    m_process = std::make_unique<QProcess>();
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &TExtractorResolver::ReadOutput);
    connect(m_process.get(), &QProcess::readyReadStandardError, this, [this] {
        m_errors += m_process->readAllStandardError();
        // Only the last 64 KiB are kept, enough for LastErrorLine, so the buffer stays bounded
        // however much the process writes.
        if (m_errors.size() > 65536) // only its last lines matter
            m_errors = m_errors.right(65536);
    });
    connect(m_process.get(), &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) { ProcessEnded(exitCode, status == QProcess::CrashExit); });
    // Qt emits no finished signal after FailedToStart, so the failure is reported here. The
    // process is released for later deletion because this code runs inside its own signal. A crash
    // is handled by the finished handler instead.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
        {
            m_process.release()->deleteLater();
            m_timer.stop();
            Fail("The link extractor " + m_program + " could not be started");
        }
    });
    // An argument list, never a shell; "--" keeps a link that starts with "-" from being an option.
    m_process->start(QString::fromStdString(m_program),
                     {QStringLiteral("--dump-single-json"), QStringLiteral("--no-playlist"),
                      QStringLiteral("--no-warnings"), QStringLiteral("--skip-download"), QStringLiteral("--"),
                      QString::fromStdString(link)});
    m_timer.start(m_timeoutMs);
}

void TExtractorResolver::ReadOutput()
{
    m_output += m_process->readAllStandardOutput();
    // The size is checked after each chunk arrives, so at most one chunk beyond the limit is
    // buffered. Kill detaches the signals, which makes Failed the only report.
    if (m_output.size() > MaxAnswerBytes)
    {
        Kill();
        Fail("The link extractor's answer is larger than 16 MiB");
    }
}

void TExtractorResolver::ProcessEnded(int exitCode, bool crashed)
{
    m_timer.stop();
    // There is nothing left to read when no process is held any more.
    if (!m_process)
        return;
    // Whatever is still in the pipes is read before the process is released, because data may come
    // in with the finished signal and without its own readyRead.
    m_output += m_process->readAllStandardOutput();
    m_errors += m_process->readAllStandardError();
    m_process.release()->deleteLater();
    if (m_aborting)
    {
        if (!m_closed && Events.Aborted)
            Events.Aborted();
        return;
    }
    // The last non-blank error line is appended. For example, a last line "X" gives "The link
    // extractor failed: X", and an empty error buffer gives the bare sentence.
    if (crashed || exitCode != 0)
    {
        const std::string last = LastErrorLine();
        Fail("The link extractor failed" + (last.empty() ? std::string() : ": " + last));
        return;
    }
    TResolvedVideo video;
    std::string reason;
    if (!ParseExtractorAnswer(m_output, video, reason))
    {
        Fail(reason);
        return;
    }
    if (Events.Identified)
        Events.Identified(video.Title, {});
    if (!m_closed && Events.Resolved)
        Events.Resolved(video);
}

void TExtractorResolver::Abort()
{
    if (!m_process)
        return;
    // Unlike Kill, the signals stay connected, so the finished signal reaches ProcessEnded, which
    // sees m_aborting and reports Aborted.
    m_aborting = true;
    m_process->kill(); // the finished signal reports the abort
}

void TExtractorResolver::Close()
{
    // The flag is set before the kill, so nothing reaches Events from here on. The destructor
    // relies on this as well.
    m_closed = true;
    Kill();
}

void TExtractorResolver::Kill()
{
    m_timer.stop();
    if (!m_process)
        return;
    // Deleted later: this may run inside one of the process's own signals.
    QProcess* process = m_process.release();
    // Disconnecting first keeps the finished signal away from ProcessEnded, so the caller of Kill
    // alone decides what is reported.
    process->disconnect(this);
    process->kill();
    // This blocks the main thread for at most 5000 ms.
    process->waitForFinished(5000);
    process->deleteLater();
}

void TExtractorResolver::Fail(const std::string& reason)
{
    if (!m_closed && Events.Failed)
        Events.Failed(reason);
}

std::string TExtractorResolver::LastErrorLine() const
{
    // Trailing blank lines are trimmed first, so text ending in newlines still yields its last
    // line. An empty buffer yields an empty string.
    const QList<QByteArray> lines = m_errors.trimmed().split('\n');
    return lines.isEmpty() ? std::string() : lines.last().trimmed().toStdString();
}
