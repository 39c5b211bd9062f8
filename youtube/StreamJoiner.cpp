#include "StreamJoiner.h"

#include "FFEncode.h"
#include "FFLoad.h"
#include "FFOptionRecords.h"
#include "UtilFuncs.h"

TStreamJoiner::TStreamJoiner(QObject* parent) : QObject(parent), m_encoder(std::make_unique<TFFEncoder>())
{
    m_encoder->SetTriggerEventInMainThread(false);
    // The records arrive on delivery threads of the engine; the queue's final record comes last,
    // once the encoder is idle again, and carries the task's outcome to the main thread.
    m_encoder->SetOnTerminate([this](TFFEncoder*, const TTerminateInfo& info) {
        const std::lock_guard lock(m_resultLock);
        if (info.TaskIndex >= 0)
        {
            m_resultOk = info.Finished && !info.Exception;
            m_resultError = info.ExceptionMsg.empty() ? "the join did not finish" : info.ExceptionMsg;
            return;
        }
        if (!m_stopping.load())
            QMetaObject::invokeMethod(
                this, [this, ok = m_resultOk, error = m_resultError] { TaskEnded(ok, error); }, Qt::QueuedConnection);
    });
}

TStreamJoiner::~TStreamJoiner()
{
    Stop();
}

bool TStreamJoiner::Start(const std::string& video, const std::string& audio, const std::string& output,
                          std::string& error)
{
    if (m_busy)
    {
        error = "a join is under way";
        return false;
    }
    // The command line has not loaded the engine's libraries for a download; the same folder as
    // the desktop program's is searched.
    if (!LibrariesLoaded() && !LoadLibraries(ProgramFolder() + "lib"))
    {
        error = LastLoadError();
        return false;
    }
    m_encoder->ClearTasks();
    m_stopping.store(false);
    m_resultOk = false;
    m_resultError.clear();
    const int task = m_encoder->AddTask(video);
    TOutputOptions options;
    options.VideoCodec = "copy";
    options.AudioCodec = "copy";
    options.DisableSubtitle = true;
    if (task < 0 || !m_encoder->AddInputFile(task, audio) || !m_encoder->SetOutputFile(task, output, &options))
    {
        error = m_encoder->LastErrorMessage();
        m_encoder->ClearTasks();
        return false;
    }
    m_busy = true;
    m_encoder->StartTask(1);
    return true;
}

void TStreamJoiner::Stop()
{
    if (!m_busy)
        return;
    m_stopping.store(true);
    m_encoder->Stop(true);
    m_encoder->ClearTasks();
    m_busy = false;
}

void TStreamJoiner::TaskEnded(bool ok, const std::string& error)
{
    if (!m_busy)
        return;
    m_busy = false;
    m_encoder->ClearTasks();
    emit Finished(ok, ok ? QString() : QString::fromStdString(error));
}
