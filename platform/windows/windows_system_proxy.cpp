#include "windows_system_proxy.h"

#include "win_text.h"

#include <stdexcept>
#include <string>

namespace velto {
namespace {

void throwIfFailed(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(win::ErrorText(static_cast<DWORD>(status)));
}

} // namespace

QCoro::Task<> WindowsSystemProxy::setServer(QString hostPort)
{
    // Registry writes finish in microseconds; nothing here waits on another program.
    throwIfFailed(m_settings.setServer(hostPort.toStdWString()));
    co_return;
}

QCoro::Task<> WindowsSystemProxy::setEnabled(bool on)
{
    throwIfFailed(m_settings.setEnabled(on));
    co_return;
}

} // namespace velto
