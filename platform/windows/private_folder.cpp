/*
 * Creates a folder whose access list names only the current user, or puts that list on a folder
 * that already exists. MakePrivateFolder drives the rest: the user's SID is read from the process
 * token, built into an SDDL string and converted to a descriptor, which is then used for the last
 * folder of the path. If no SID can be read, nothing is created.
 */
#include "private_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace velto::win {
namespace {

// Tries the whole path first and climbs only when a parent is missing. With C:\a present, C:\a\b\c
// fails, the recursion creates C:\a\b with inherited rights, and the second attempt creates c with
// `last`.
DWORD createWithParents(const std::wstring &path, SECURITY_ATTRIBUTES *last)
{
    if (CreateDirectoryW(path.c_str(), last))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error != ERROR_PATH_NOT_FOUND)
        return error;
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0)
        return error;
    error = createWithParents(path.substr(0, cut), nullptr);
    // Another process may have made the parent in the meantime; that is as good as having made it
    // here.
    if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS)
        return error;
    return CreateDirectoryW(path.c_str(), last) ? ERROR_SUCCESS : GetLastError();
}

} // namespace

std::wstring CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // The first call only asks for the size, since a SID varies in length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *sid = nullptr;
        // The SID pointer leads into `buffer`, so the buffer has to live until the conversion is
        // done.
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

std::wstring PrivateFolderSddl()
{
    const std::wstring sid = CurrentUserSid();
    // Protected (no inherited entries), full access for the user, passed on to the files inside.
    return sid.empty() ? std::wstring() : L"D:P(A;OICI;FA;;;" + sid + L")";
}

DWORD MakePrivateFolder(const std::wstring &path)
{
    const std::wstring sddl = PrivateFolderSddl();
    if (sddl.empty())
        return ERROR_INVALID_SID;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return GetLastError();
    // The descriptor takes effect only if the folder is created by this call; an existing one
    // keeps its list until the branch below replaces it.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    DWORD status = createWithParents(path, &attributes);
    if (status == ERROR_ALREADY_EXISTS) {
        const DWORD kind = GetFileAttributesW(path.c_str());
        if (kind == INVALID_FILE_ATTRIBUTES)
            status = GetLastError();
        else if (!(kind & FILE_ATTRIBUTE_DIRECTORY) || (kind & FILE_ATTRIBUTE_REPARSE_POINT))
            status = ERROR_DIRECTORY;
        else {
            BOOL present = FALSE, defaulted = FALSE;
            PACL dacl = nullptr;
            GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
            std::wstring target = path;
            status = SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr);
        }
    }
    // `dacl` points into the descriptor, so this must come after SetNamedSecurityInfoW.
    LocalFree(descriptor);
    return status;
}

} // namespace velto::win
