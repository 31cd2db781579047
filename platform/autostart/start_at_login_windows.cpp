/*
 * Keeps login start as one registry value under HKCU; isEnabled() asks only whether a command is
 * there, not which program it names.
 */
#include "start_at_login.h"

#include "run_at_login.h"

#include <QDir>

namespace velto {

StartAtLogin::StartAtLogin(QString program, QString argument)
    : m_program(std::move(program)), m_argument(std::move(argument))
{
}

bool StartAtLogin::supported()
{
    return true;
}

QString StartAtLogin::location() const
{
    return QStringLiteral("HKCU\\") + QString::fromWCharArray(win::kRunKey) + u'\\'
        + QString::fromWCharArray(win::kRunValueName);
}

bool StartAtLogin::isEnabled() const
{
    return win::RunAtLogin().command().has_value();
}

bool StartAtLogin::setEnabled(bool on) const
{
    const win::RunAtLogin run;
    if (!on)
        return run.disable() == ERROR_SUCCESS;
    // Checked only when enabling, so the entry can still be removed when the program path is
    // relative.
    if (!QDir::isAbsolutePath(m_program))
        return false;
    // Qt paths use forward slashes: C:/Apps/velto.exe becomes C:\Apps\velto.exe before the command
    // is built.
    const std::wstring command = win::RunCommand(QDir::toNativeSeparators(m_program).toStdWString(),
                                                 m_argument.toStdWString());
    return run.enable(command) == ERROR_SUCCESS;
}

} // namespace velto
