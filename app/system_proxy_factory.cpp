/*
 * Picks the proxy backend for the platform when compiling; on Linux the desktop's name and the
 * search-path folders, read from the environment at each call, are passed on.
 */
#include "system_proxy_factory.h"

#ifdef Q_OS_WIN
#include "windows_system_proxy.h"
#elif defined(Q_OS_LINUX)
#include "linux_system_proxy.h"
#include <QDir>
#endif

namespace velto {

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
