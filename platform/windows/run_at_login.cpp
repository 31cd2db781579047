/*
 * Keeps one command line in a registry value: enable writes it, disable deletes it and command
 * reads it back. Root, subkey and value name are fixed at construction, so the same code can work
 * on another key than the default one.
 */
#include "run_at_login.h"

#include "registry.h"

namespace velto::win {

std::wstring RunCommand(const std::wstring &programPath, const std::wstring &argument)
{
    std::wstring command = L"\"" + programPath + L"\"";
    // An empty argument leaves no trailing space. The argument is appended unquoted, so one with
    // spaces arrives as several.
    if (!argument.empty())
        command += L" " + argument;
    return command;
}

RunAtLogin::RunAtLogin() : RunAtLogin(HKEY_CURRENT_USER, kRunKey, kRunValueName) {}

RunAtLogin::RunAtLogin(HKEY root, std::wstring subkey, std::wstring valueName)
    : m_root(root), m_subkey(std::move(subkey)), m_valueName(std::move(valueName))
{
}

LSTATUS RunAtLogin::enable(const std::wstring &command) const
{
    return WriteString(m_root, m_subkey, m_valueName.c_str(), command);
}

LSTATUS RunAtLogin::disable() const
{
    const LSTATUS status = DeleteValue(m_root, m_subkey, m_valueName.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

std::optional<std::wstring> RunAtLogin::command() const
{
    return ReadString(m_root, m_subkey, m_valueName.c_str());
}

} // namespace velto::win
