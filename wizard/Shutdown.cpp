/*
 * Shows a fixed-size countdown dialog before a shutdown. A one-second timer lowers the count and
 * rewrites the "Time left" line, and the dialog accepts itself once the count drops below zero.
 * Cancel rejects it, and any way the dialog finishes stops the timer.
 */
#include "Shutdown.h"

#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const QString Description = QStringLiteral("If you don't press cancel now, \r\n%s\r\nwill shutdown Windows.");
}

TFormShutdown::TFormShutdown(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Shutdown"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(234, 149);

    LabelWarning = new QLabel(QStringLiteral("Warning!"), this);
    QFont warningFont(QStringLiteral("Arial"));
    warningFont.setBold(true);
    warningFont.setPointSize(14);
    LabelWarning->setFont(warningFont);
    LabelShutdownDescription = new QLabel(this);
    LabelShutdownDescription->setWordWrap(true);
    LabelTimeOut = new QLabel(this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setDefault(true);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(4);
    for (QLabel* label : {LabelWarning, LabelShutdownDescription, LabelTimeOut}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
    layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);

    // The first value is shown before the timer starts, so the dialog opens at 30 rather than
    // blank.
    ShowTimeLeft();
    TimerShutdown = new QTimer(this);
    TimerShutdown->setInterval(1000);
    connect(TimerShutdown, &QTimer::timeout, this, &TFormShutdown::TimerShutdownTimer);
    // Stops the count however the dialog closes, Cancel included.
    connect(this, &QDialog::finished, TimerShutdown, &QTimer::stop);
    TimerShutdown->start();
}

void TFormShutdown::showEvent(QShowEvent* event)
{
    // The text keeps its CR LF pairs; a label breaks lines at LF only.
    QString text = Description;
    text.replace(u"%s"_qs, ToQ(ApplicationTitle()));
    text.replace(u"\r\n"_qs, u"\n"_qs);
    LabelShutdownDescription->setText(text);
    QDialog::showEvent(event);
}

void TFormShutdown::TimerShutdownTimer()
{
    // Worked case: the label shows 30 down to 0. The tick that takes 0 to -1 accepts, about 31
    // seconds after the timer starts.
    --m_secondsLeft;
    if (m_secondsLeft < 0) {
        TimerShutdown->stop();
        accept();
        return;
    }
    ShowTimeLeft();
}

void TFormShutdown::ShowTimeLeft()
{
    LabelTimeOut->setText(QStringLiteral("Time left: %1").arg(m_secondsLeft));
}
