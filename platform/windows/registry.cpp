/*
 * Writes, deletes and reads single registry values under a root and subkey that the caller passes
 * with each call; nothing is kept in between. Both writers go through writeValue, which creates
 * the key when needed, while deletion only opens an existing key. The readers use RegGetValueW,
 * which opens the key, checks the value's type and closes the key in one call.
 */
#include "registry.h"

#include <vector>

namespace velto::win {
namespace {

LSTATUS writeValue(HKEY root, const std::wstring &subkey, const wchar_t *name, DWORD type,
                   const BYTE *data, DWORD size)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // The result is held until the key is closed, so the handle is released whether or not the
    // write succeeded.
    status = RegSetValueExW(key, name, 0, type, data, size);
    RegCloseKey(key);
    return status;
}

} // namespace

LSTATUS WriteString(HKEY root, const std::wstring &subkey, const wchar_t *name, const std::wstring &value)
{
    // REG_SZ data includes its terminating zero.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    // For the value "on" the size is (2 + 1) * 2 = 6 bytes; c_str() guarantees the zero unit that
    // the last two bytes cover.
    return writeValue(root, subkey, name, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), size);
}

LSTATUS WriteDword(HKEY root, const std::wstring &subkey, const wchar_t *name, DWORD value)
{
    return writeValue(root, subkey, name, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

LSTATUS DeleteValue(HKEY root, const std::wstring &subkey, const wchar_t *name)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    status = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring &subkey, const wchar_t *name)
{
    DWORD size = 0;
    // Without a buffer the call only reports the size needed, in bytes. It also settles the
    // missing and wrong-type cases before anything is allocated.
    if (RegGetValueW(root, subkey.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may grow between the two calls: retry a few times with the size the system gives.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The size counts bytes and the buffer counts units, with one to spare: 10 bytes give 10 /
        // 2 + 1 = 6 units, so 12 bytes are offered.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(root, subkey.c_str(), name, RRF_RT_REG_SZ, nullptr,
                                            buffer.data(), &size);
        // Building the string from a pointer stops at the first zero, which drops the terminator
        // and the spare unit.
        if (status == ERROR_SUCCESS)
            return std::wstring(buffer.data());
        // Only a buffer that was too small is worth another round; the failed call has put the
        // larger size into size.
        if (status != ERROR_MORE_DATA)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DWORD> ReadDword(HKEY root, const std::wstring &subkey, const wchar_t *name)
{
    DWORD value = 0;
    // On entry this is the buffer's capacity, so it must be set before the call.
    DWORD size = sizeof value;
    if (RegGetValueW(root, subkey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace velto::win
