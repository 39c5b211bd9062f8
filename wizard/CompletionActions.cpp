/*
 * Builds the done and fail sound paths under the program folder and runs the end-of-batch actions:
 * a sound chosen by whether every file succeeded, then, with the shutdown option on, a modal
 * dialog centred over the main window whose acceptance calls the power-off action.
 */
#include "CompletionActions.h"

#include "LoginManager.h"
#include "Shutdown.h"
#include "SoundPlayer.h"
#include "UtilFuncs.h"
#include "globals.h"

#include <QWidget>

std::string DoneSoundPath(const std::string& programFolder)
{
    return programFolder + "sounds" + PathDelim + "done.wav";
}

std::string FailSoundPath(const std::string& programFolder)
{
    return programFolder + "sounds" + PathDelim + "fail.wav";
}

TCompletionActions::TCompletionActions()
    : PlaySound([this](const std::string& path) { SoundPlayer().Play(path); })
    , ShutdownComputer([] { RequestPowerOff(); })
{
}

TCompletionActions::~TCompletionActions() = default;

TSoundPlayer& TCompletionActions::SoundPlayer()
{
    if (!m_soundPlayer)
        m_soundPlayer = std::make_unique<TSoundPlayer>();
    return *m_soundPlayer;
}

void TCompletionActions::Run(QWidget* mainWindow, const std::string& programFolder)
{
    const TGlobalVars& vars = GlobalVars();
    const std::string doneSound = DoneSoundPath(programFolder);
    const std::string failSound = FailSoundPath(programFolder);
    // The fail sound plays whenever fewer files succeeded than were counted, for example 2 of 3;
    // an empty PlaySound skips the sound.
    if (vars.PlayASoundWhenFinished && PlaySound)
        PlaySound(vars.SucceededFiles < vars.TotalFiles ? failSound : doneSound);
    if (!vars.ShutDownWhenFinished)
        return;
    TFormShutdown dialog(mainWindow);
    // Without a main window the dialog keeps its default position.
    if (mainWindow) {
        const QRect main = mainWindow->geometry();
        dialog.move(main.left() + (main.width() - dialog.width()) / 2,
                    main.top() + (main.height() - dialog.height()) / 2);
    }
    // Power-off is requested only when the dialog ends accepted.
    if (dialog.exec() == QDialog::Accepted && ShutdownComputer)
        ShutdownComputer();
}
