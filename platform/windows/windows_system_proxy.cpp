/*
 * Adapts the synchronous win::ProxySettings to the coroutine interface of SystemProxy. Each method
 * does its work at once, without awaiting anything, and turns a failure into an exception. save
 * wraps the encoded settings in a JSON record that restore later recognises by its "kind".
 */
#include "windows_system_proxy.h"

#include "win_text.h"

#include <QJsonObject>

#include <optional>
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
    // Nothing is awaited, so this statement is what makes the function a coroutine; an exception
    // thrown above then travels in the task to whoever awaits it.
    co_return;
}

QCoro::Task<> WindowsSystemProxy::setEnabled(bool on)
{
    throwIfFailed(m_settings.setEnabled(on));
    co_return;
}

QCoro::Task<QJsonObject> WindowsSystemProxy::save()
{
    const std::optional<win::SavedProxy> saved = m_settings.save();
    if (!saved)
        throw std::runtime_error("the proxy options of a connection could not be read");
    // The kind marks the record as this backend's; restore decodes "values" only when it finds the
    // same word.
    QJsonObject record{{QStringLiteral("kind"), QStringLiteral("windows")},
                       {QStringLiteral("values"), QString::fromStdWString(win::EncodeSaved(*saved))}};
    co_return record;
}

QCoro::Task<> WindowsSystemProxy::restore(QJsonObject saved)
{
    // Stays empty for a record of another kind as well as for values that do not decode; both then
    // end in switching the proxy off.
    std::optional<win::SavedProxy> values;
    if (saved.value(QStringLiteral("kind")).toString() == QLatin1String("windows"))
        values = win::DecodeSaved(saved.value(QStringLiteral("values")).toString().toStdWString());
    // Not ours to read: at least our proxy goes.
    throwIfFailed(values ? m_settings.restore(*values) : m_settings.setEnabled(false));
    co_return;
}

} // namespace velto
