#pragma once
// Answers the modal dialogs that the code under test opens with exec(). A timer, running inside
// the dialog's own event loop, finds the active modal widget, records what it shows and answers
// it through its real buttons. Create the answerer before the call that opens the dialog:
//
//     TDialogAnswerer answerer(QMessageBox::Yes);
//     form.ButtonDelete->click();
//     EXPECT_EQ(answerer.Answered(), 1);
//     EXPECT_EQ(answerer.Last().Text, "Really delete log file?");
//
// Main thread only.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

class TDialogAnswerer : public QObject
{
public:
    // What a message box showed.
    struct TSeen
    {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList Buttons; // captions in ascending StandardButton order
    };
    using THandler = std::function<void(QDialog*)>;

    // Answers each of the next `count` message boxes by clicking `button`; a box without that
    // button is rejected, so a test never hangs on it.
    explicit TDialogAnswerer(QMessageBox::StandardButton button, int count = 1)
        : TDialogAnswerer([button](QDialog* dialog) { ClickButton(dialog, button); }, count)
    {
    }

    // Calls `handler` for each of the next `count` modal dialogs of any kind; the handler must
    // close the dialog (accept, reject or a button click).
    explicit TDialogAnswerer(THandler handler, int count = 1) : m_handler(std::move(handler)), m_remaining(count)
    {
        connect(&m_timer, &QTimer::timeout, this, &TDialogAnswerer::Poll);
        m_timer.start(5);
    }

    int Answered() const { return static_cast<int>(m_seen.size()); }
    const QList<TSeen>& Seen() const { return m_seen; }
    TSeen Last() const { return m_seen.isEmpty() ? TSeen{} : m_seen.constLast(); }

    static void ClickButton(QDialog* dialog, QMessageBox::StandardButton button)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QAbstractButton* target = box ? box->button(button) : nullptr;
        if (target)
            target->click();
        else
            dialog->reject();
    }

private:
    void Poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_current)
            return;
        m_current = dialog;
        m_seen << Describe(dialog);
        if (--m_remaining <= 0)
            m_timer.stop();
        m_handler(dialog);
    }

    static TSeen Describe(QDialog* dialog)
    {
        TSeen seen;
        seen.Title = dialog->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            seen.Text = box->text();
            seen.Icon = box->icon();
            for (uint flag = QMessageBox::FirstButton; flag <= QMessageBox::LastButton; flag <<= 1)
                if (QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(flag)))
                    seen.Buttons << button->text();
        }
        return seen;
    }

    THandler m_handler;
    int m_remaining;
    QTimer m_timer;
    QPointer<QDialog> m_current;
    QList<TSeen> m_seen;
};
