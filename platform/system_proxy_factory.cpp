/*
 * Picks the system proxy implementation at compile time: on Windows a wrapper around
 * win::ProxySettings, on Linux whatever makeLinuxSystemProxy returns for the current desktop and
 * search path. Other platforms get null, so a caller has to test the pointer. The Windows methods
 * do their registry work without suspending and turn an error status into an exception.
 */
#include "core/system_proxy.h"

#ifdef Q_OS_WIN
#include "platform/windows/proxy_settings.h"
#include <stdexcept>
#elif defined(Q_OS_LINUX)
#include "platform/linux/linux_system_proxy.h"
#include <QDir>
#endif

namespace velto {

#ifdef Q_OS_WIN
namespace {

// The per-user Internet Settings values, written with the registry API and announced to running
// programs by the Win32 helper.
class WindowsSystemProxy : public SystemProxy {
public:
    QCoro::Task<> setServer(QString hostPort) override
    {
        check(m_settings.setServer(hostPort.toStdWString()));
        co_return;
    }
    QCoro::Task<> setEnabled(bool on) override
    {
        check(m_settings.setEnabled(on));
        co_return;
    }

private:
    // Throws inside the coroutine, so the exception is kept in the task and reaches whoever awaits
    // it.
    static void check(LSTATUS status)
    {
        if (status != ERROR_SUCCESS)
            throw std::runtime_error("Internet Settings could not be written (error " + std::to_string(status) + ")");
    }
    win::ProxySettings m_settings;
};

} // namespace
#endif

std::unique_ptr<SystemProxy> makeSystemProxy()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsSystemProxy>();
#elif defined(Q_OS_LINUX)
    return makeLinuxSystemProxy(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts));
#else
    return nullptr;
#endif
}

} // namespace velto
