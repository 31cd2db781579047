/*
 * Where login start is not supported: reports that, gives an empty location, always reads as
 * disabled and refuses every change, even disabling.
 */
#include "start_at_login.h"

namespace velto {

StartAtLogin::StartAtLogin(QString program, QString argument)
    : m_program(std::move(program)), m_argument(std::move(argument))
{
}

bool StartAtLogin::supported()
{
    return false;
}

QString StartAtLogin::location() const
{
    return QString();
}

bool StartAtLogin::isEnabled() const
{
    return false;
}

bool StartAtLogin::setEnabled(bool) const
{
    return false;
}

} // namespace velto
