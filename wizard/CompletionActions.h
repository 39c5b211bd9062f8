#pragma once
// What happens when a conversion batch has ended, before the summary page shows: the done or fail
// sound and the countdown to powering the computer off, as the two options on the progress page ask.
//
// Threads: main thread only. The sound plays on the sound player's own thread.

#include <functional>
#include <memory>
#include <string>

class QWidget;
class TSoundPlayer;

// programFolder + "sounds/done.wav" and programFolder + "sounds/fail.wav" (the folder ends with a separator).
std::string DoneSoundPath(const std::string& programFolder);
std::string FailSoundPath(const std::string& programFolder);

class TCompletionActions
{
public:
    TCompletionActions();
    ~TCompletionActions();
    TCompletionActions(const TCompletionActions&) = delete;
    TCompletionActions& operator=(const TCompletionActions&) = delete;

    // Plays the sound without waiting for it, then, when the shutdown option is on, shows the
    // countdown modally, centred over `mainWindow`, and powers off when it runs out. Reads the
    // options and the batch's counts from the global variables.
    void Run(QWidget* mainWindow, const std::string& programFolder);

    // The platform's actions; both start their work and return at once. By default the sound goes
    // to the sound player and the power-off request to the login manager.
    std::function<void(const std::string& wavPath)> PlaySound;
    std::function<void()> ShutdownComputer;

    // The player behind the default PlaySound (created on first use).
    TSoundPlayer& SoundPlayer();

private:
    std::unique_ptr<TSoundPlayer> m_soundPlayer;
};
