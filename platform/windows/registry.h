#pragma once

// Small wrappers over the registry API: one value written or read per call, the key opened and
// closed around it. Results are Win32 error codes (ERROR_SUCCESS on success).

#include <windows.h>

#include <optional>
#include <string>

namespace velto::win {

// Creates the key when missing, like "reg add" would.
LSTATUS WriteString(HKEY root, const std::wstring &subkey, const wchar_t *name, const std::wstring &value);
LSTATUS WriteDword(HKEY root, const std::wstring &subkey, const wchar_t *name, DWORD value);

// A missing key or value is no error: it is gone either way.
LSTATUS DeleteValue(HKEY root, const std::wstring &subkey, const wchar_t *name);

// None when the key or value is missing or has another type.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring &subkey, const wchar_t *name);
std::optional<DWORD> ReadDword(HKEY root, const std::wstring &subkey, const wchar_t *name);

} // namespace velto::win
