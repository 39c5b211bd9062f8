#include "PrivateLoginBus.h"

#include "LoginManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TLoginStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Closing the read ends here releases the pipes of locks that callers still hold open.
    ~TLoginStandIn() override
    {
        for (int fd : m_readEnds)
            close(fd);
    }

    QList<bool> PowerOffCalls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_powerOffs;
    }
    QList<TPrivateLoginBus::TInhibitCall> InhibitCalls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inhibits;
    }
    // poll with a zero timeout never blocks; a pipe whose write end is still open somewhere
    // reports nothing (0), which counts as held. For example, two locks with one released gives 1.
    int LocksHeld() const
    {
        QMutexLocker lock(&m_mutex);
        int held = 0;
        for (int fd : m_readEnds) {
            pollfd p{fd, POLLIN, 0};
            // Nobody writes to the pipe, so readiness means every write end is closed.
            if (poll(&p, 1, 0) == 0)
                ++held;
        }
        return held;
    }

public Q_SLOTS:
    void PowerOff(bool interactive)
    {
        QMutexLocker lock(&m_mutex);
        m_powerOffs << interactive;
    }

    // When pipe2 fails, an invalid descriptor is returned and nothing is recorded, so InhibitCalls
    // and LocksHeld stay unchanged.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return {};
        QMutexLocker lock(&m_mutex);
        m_inhibits << TPrivateLoginBus::TInhibitCall{what, who, why, mode};
        m_readEnds << ends[0];
        QDBusUnixFileDescriptor handed(ends[1]); // keeps its own duplicate until the reply is sent
        // After this close, the write ends still open are the one the reply carries and the
        // caller's copies of it; without the close, LocksHeld would count every lock as held
        // forever.
        close(ends[1]);
        return handed;
    }

private:
    // guards the three lists
    mutable QMutex m_mutex;
    QList<bool> m_powerOffs;
    QList<TPrivateLoginBus::TInhibitCall> m_inhibits;
    QList<int> m_readEnds;
};

TPrivateLoginBus::TPrivateLoginBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                           u"--address=unix:dir="_qs + m_dir.path()});
    m_daemon.start();
    QByteArray line;
    // Reads until a newline arrives or 10 s pass with no output; the address is that first printed
    // line.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(10000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    // An early return leaves m_connectionName empty and m_thread null, so the destructor skips the
    // bus and thread teardown.
    if (m_address.isEmpty()) {
        m_error = u"dbus-daemon did not start: "_qs + m_daemon.errorString();
        return;
    }
    qputenv(LoginBusVariable, m_address.toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    m_connectionName = u"vx_standin:"_qs + m_address;
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    m_thread = new QThread;
    m_thread->start();
    m_standIn = new TLoginStandIn;
    m_standIn->moveToThread(m_thread);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_standIn, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1")))
        m_error = u"stand-in not registered: "_qs + bus.lastError().message();
}

TPrivateLoginBus::~TPrivateLoginBus()
{
    if (!m_connectionName.isEmpty()) {
        // connectToBus with an existing name returns that same connection instead of opening a new
        // one.
        QDBusConnection::connectToBus(m_address, m_connectionName).unregisterObject(u"/org/freedesktop/login1"_qs);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_standIn;
        delete m_thread;
    }
    qunsetenv(LoginBusVariable);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
}

QList<bool> TPrivateLoginBus::PowerOffCalls() const
{
    return m_standIn ? m_standIn->PowerOffCalls() : QList<bool>{};
}

QList<TPrivateLoginBus::TInhibitCall> TPrivateLoginBus::InhibitCalls() const
{
    return m_standIn ? m_standIn->InhibitCalls() : QList<TPrivateLoginBus::TInhibitCall>{};
}

int TPrivateLoginBus::LocksHeld() const
{
    return m_standIn ? m_standIn->LocksHeld() : 0;
}

#include "PrivateLoginBus.moc"
