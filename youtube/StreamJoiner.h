#pragma once
// Joins a video-only and an audio-only download into one file of the container its name gives,
// by stream copy through the media engine (nothing re-encoded). The service offers most
// qualities only as such separate streams.
//
// Threads: main thread. The engine runs the join on its worker thread; Finished is delivered on
// the main thread through the event loop.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TFFEncoder;

class TStreamJoiner : public QObject
{
    Q_OBJECT
public:
    explicit TStreamJoiner(QObject* parent = nullptr);
    ~TStreamJoiner() override;

    // False with `error` when the join cannot start; else Finished follows.
    bool Start(const std::string& video, const std::string& audio, const std::string& output, std::string& error);
    // Stops a join under way and waits for it; no Finished follows.
    void Stop();
    bool Busy() const { return m_busy; }

signals:
    // `ok`: the output is complete; else `error` says why (the output may be partly written).
    void Finished(bool ok, const QString& error);

private:
    void TaskEnded(bool ok, const std::string& error);

    std::unique_ptr<TFFEncoder> m_encoder;
    bool m_busy = false;
    std::atomic<bool> m_stopping{false};
    std::mutex m_resultLock; // guards m_result between the delivery threads
    bool m_resultOk = false; // the task's outcome, from its end record
    std::string m_resultError;
};
