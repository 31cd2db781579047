#pragma once

// The core's configuration holds the users' server passwords: its folder is the user's alone,
// whatever the temporary folder above it lets others do.

#include <windows.h>

#include <string>

namespace velto::win {

// Creates `path` (and missing parents, which keep what they inherit) with a protected ACL that
// grants the current user full access and nobody else anything; an existing folder gets that ACL
// too. A link or junction in its place is refused. ERROR_SUCCESS or the error.
DWORD MakePrivateFolder(const std::wstring &path);

// The security descriptor that MakePrivateFolder gives, in SDDL; empty without a user SID.
std::wstring PrivateFolderSddl();

// The current user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring CurrentUserSid();

} // namespace velto::win
