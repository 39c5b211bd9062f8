#include "LoginManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");

QDBusConnection LoginBus()
{
    const QString address = qEnvironmentVariable(LoginBusVariable);
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    // One named connection per address; connectToBus hands back the existing one.
    return QDBusConnection::connectToBus(address, u"vx_login:"_qs + address);
}

QDBusMessage LoginCall(const QString& method)
{
    return QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface, method);
}
} // namespace

bool RequestPowerOff()
{
    QDBusConnection bus = LoginBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = LoginCall(QStringLiteral("PowerOff"));
    call << false; // interactive: no authentication prompt, the countdown was the user's chance
    return bus.send(call);
}

TSleepInhibitor::TSleepInhibitor(const std::string& why)
{
    QDBusConnection bus = LoginBus();
    if (!bus.isConnected() || !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return;
    QDBusMessage call = LoginCall(QStringLiteral("Inhibit"));
    call << u"sleep:idle"_qs << u"Vantorix"_qs << QString::fromStdString(why) << u"block"_qs;
    m_pending = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    QObject::connect(m_pending.get(), &QDBusPendingCallWatcher::finished, m_pending.get(),
                     [this](QDBusPendingCallWatcher* watcher) { Received(watcher); });
}

TSleepInhibitor::~TSleepInhibitor()
{
    Release();
}

void TSleepInhibitor::Received(QDBusPendingCallWatcher* watcher)
{
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isValid() && reply.value().isValid())
        m_fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // The reply's own copy of the descriptor closes with the watcher.
    m_pending.release()->deleteLater();
}

void TSleepInhibitor::Release()
{
    // An unanswered request dies with its watcher; the descriptor in a late reply is closed unread.
    m_pending.reset();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
