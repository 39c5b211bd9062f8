#pragma once
// A private dbus-daemon with a stand-in login manager on it, for the power-off request and the
// sleep lock. The constructor points VANTORIX_LOGIN_BUS and also DBUS_SYSTEM_BUS_ADDRESS at the
// private bus, so even a call that fell back to the system bus could not reach the real one.
//
// The stand-in lives on its own thread, so a call made while the main thread blocks is still
// answered. Each Inhibit call hands out the write end of a pipe; the stand-in keeps the read end,
// which reports end-of-file once the caller has closed its copy: that is how a test sees a release.
//
// Threads: construct, query and destroy on the main thread.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QThread;
class TLoginStandIn;

class TPrivateLoginBus
{
public:
    struct TInhibitCall
    {
        QString What, Who, Why, Mode;
    };

    TPrivateLoginBus();
    ~TPrivateLoginBus();

    // Empty when the bus and the stand-in are up, else why not.
    QString Error() const { return m_error; }
    QString Address() const { return m_address; }

    QList<bool> PowerOffCalls() const; // the "interactive" argument of each call
    QList<TInhibitCall> InhibitCalls() const;
    // Locks handed out whose descriptor is still open somewhere outside the stand-in.
    int LocksHeld() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QString m_error;
    QThread* m_thread = nullptr;
    TLoginStandIn* m_standIn = nullptr;
};
