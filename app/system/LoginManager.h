#pragma once
// The desktop session's login manager (logind, "org.freedesktop.login1" on the system bus): the
// power-off request and the lock that keeps the machine from sleeping.
//
// The bus can be replaced: when the environment variable VANTORIX_LOGIN_BUS holds a D-Bus address,
// every call goes to that bus instead of the system bus. The tests point it at a private bus with a
// stand-in login manager, so no test can power off the machine it runs on.
//
// Threads: RequestPowerOff from any thread. TSleepInhibitor: create, query and destroy it on one
// thread that runs a Qt event loop (the main thread); the lock arrives through that loop.

#include <memory>
#include <string>

inline constexpr char LoginBusVariable[] = "VANTORIX_LOGIN_BUS";

// Asks the login manager to power the machine off now, without asking the user first. The request
// only starts the shutdown; returns whether it could be sent. A refusal (no permission, no login
// manager) is not reported.
bool RequestPowerOff();

class QDBusPendingCallWatcher;

// Holds a "sleep:idle" block lock of the login manager while it lives: neither suspend nor the
// idle action happen until it is released. Without a reachable login manager it holds nothing and
// says so through Held(); the work it guards goes on regardless.
class TSleepInhibitor
{
public:
    explicit TSleepInhibitor(const std::string& why = "Converting files");
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // True once the login manager has handed out the lock and until Release.
    bool Held() const { return m_fd >= 0; }
    // Gives the lock back (also done by the destructor); a lock still on its way is dropped on arrival.
    void Release();

private:
    void Received(QDBusPendingCallWatcher* watcher);

    std::unique_ptr<QDBusPendingCallWatcher> m_pending;
    int m_fd = -1; // the lock: the login manager keeps it while this descriptor is open
};
