#pragma once
// The countdown before the computer is shut down at the end of a conversion batch: 30 seconds in
// which the user can cancel. The dialog closes with Accepted when the count has run out and with
// Rejected on Cancel, Enter, Escape or its close box.
//
// Threads: main thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TFormShutdown : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 30;

    explicit TFormShutdown(QWidget* parent = nullptr);

    // One second has passed: count down, or accept once the count is below zero.
    void TimerShutdownTimer();
    int SecondsLeft() const { return m_secondsLeft; }

    QLabel* LabelWarning = nullptr;
    QLabel* LabelShutdownDescription = nullptr;
    QLabel* LabelTimeOut = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer* TimerShutdown = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowTimeLeft();

    int m_secondsLeft = CountdownSeconds;
};
