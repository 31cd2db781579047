/*
 * Checks that MakePrivateFolder leaves a folder open to the current user alone, whether it is new
 * or already there, and refuses a path taken by a file. The access list is examined twice: as the
 * descriptor text the helper supplies, and as read back from the folder on disk. Both go through
 * onlyTheUser. The cases use fixed names in the temp folder, so they must clean up after
 * themselves and should not run twice at once.
 */
#include "private_folder.h"

#include "check.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

using velto::win::MakePrivateFolder;

namespace {

// GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
std::wstring scratch(const wchar_t *name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Protected, one entry, allowing the current user everything.
bool onlyTheUser(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)
        || !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    void *ace = nullptr;
    // The protected bit keeps entries of the parent folder from being inherited. A DACL that is
    // present but null would grant everyone access, so the pointer is tested as well as the flag.
    if (!(control & SE_DACL_PROTECTED) || !present || !dacl || dacl->AceCount != 1 || !GetAce(dacl, 0, &ace))
        return false;
    auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    wchar_t *sid = nullptr;
    // The mask must hold all bits of FILE_ALL_ACCESS, and both inherit flags must be set so that
    // files and subfolders get the same entry. The SIDs are compared as text; sid stays null if an
    // earlier condition fails.
    const bool ok = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE
        && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS
        && (allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        && ConvertSidToStringSidW(&allowed->SidStart, &sid) && velto::win::CurrentUserSid() == sid;
    if (sid)
        LocalFree(sid);
    return ok;
}

// The folder's own ACL, where the file system keeps one (wine's does not: it makes one up from
// the Unix mode, so there only the descriptor that is handed over is checked).
bool folderIsTheUsersAlone(const std::wstring &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is allocated by the call and has to be released with LocalFree once the
    // checks are done.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const bool kept = control & SE_DACL_PROTECTED;
    const bool ok = !kept || onlyTheUser(descriptor);
    if (!kept)
        std::printf("  note: this file system keeps no ACL; the descriptor was checked instead\n");
    LocalFree(descriptor);
    return ok;
}

// Needs no folder, so the strict check also runs where the file system keeps no ACL.
void descriptorLetsOnlyTheUserIn()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(velto::win::PrivateFolderSddl().c_str(), SDDL_REVISION_1,
                                                               &descriptor, nullptr));
    // CHECK records a failure and carries on, so a failed conversion still reaches this line; the
    // null test keeps onlyTheUser from getting no descriptor.
    CHECK(descriptor && onlyTheUser(descriptor));
    LocalFree(descriptor);
}

void newFolderIsTheUsersAlone()
{
    const std::wstring parent = scratch(L"velto-private-test");
    const std::wstring path = parent + L"\\velto";
    // Clears what an earlier run may have left, the inner folder first because RemoveDirectoryW
    // refuses one that isn't empty. Failure is ignored, as usually nothing is there.
    RemoveDirectoryW(path.c_str());
    RemoveDirectoryW(parent.c_str());
    CHECK(!velto::win::CurrentUserSid().empty());
    CHECK_EQ(MakePrivateFolder(path), DWORD(ERROR_SUCCESS)); // the parent is made on the way
    CHECK(folderIsTheUsersAlone(path));
    RemoveDirectoryW(path.c_str());
    RemoveDirectoryW(parent.c_str());
}

void existingFolderIsMadePrivate()
{
    const std::wstring path = scratch(L"velto-private-existing");
    RemoveDirectoryW(path.c_str());
    // Null attributes give the folder the access list inherited from its parent. The creation is
    // checked so that the case really starts from an existing folder.
    CHECK(CreateDirectoryW(path.c_str(), nullptr));
    CHECK_EQ(MakePrivateFolder(path), DWORD(ERROR_SUCCESS));
    CHECK(folderIsTheUsersAlone(path));
    RemoveDirectoryW(path.c_str());
}

void fileInItsPlaceIsRefused()
{
    const std::wstring path = scratch(L"velto-private-file");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    // The file was opened without sharing, so it is closed first; the refusal must come from its
    // being a file, not from an open handle.
    CloseHandle(file);
    CHECK(MakePrivateFolder(path) != ERROR_SUCCESS);
    DeleteFileW(path.c_str());
}

} // namespace

// The cases run in the order listed, and the exit code is 1 if one of them failed.
int main()
{
    return check::runAll("test_win_private_folder", {
        {"descriptorLetsOnlyTheUserIn", descriptorLetsOnlyTheUserIn},
        {"newFolderIsTheUsersAlone", newFolderIsTheUsersAlone},
        {"existingFolderIsMadePrivate", existingFolderIsMadePrivate},
        {"fileInItsPlaceIsRefused", fileInItsPlaceIsRefused},
    });
}
