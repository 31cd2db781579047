// The program's resources, linked into this test from host/windows/velto.rc exactly as into velto.exe.

#include "check.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// Mirrors the entry stored in the resource. With packing of 2 it takes 4 + 4 + 4 + 2 = 14 bytes;
// default alignment would pad it to 16 and shift every entry after the first.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
// Six bytes, directly followed by count entries.
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// Returns the raw bytes of a resource in the running executable, or an empty string if it cannot
// be found or loaded. The length comes from SizeofResource, so zero bytes inside binary data are
// kept.
std::string resourceText(const wchar_t *type, int id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char *>(data), SizeofResource(nullptr, found)) : std::string();
}

void iconGroupHasSevenSizes()
{
    const std::string group = resourceText(RT_GROUP_ICON, 101);
    CHECK(group.size() >= sizeof(GroupIconHeader));
    if (group.size() < sizeof(GroupIconHeader))
        return;
    GroupIconHeader header;
    // Copied out rather than cast, because the string's buffer promises no alignment for these
    // structs.
    std::memcpy(&header, group.data(), sizeof header);
    CHECK_EQ(header.type, WORD(1));
    CHECK_EQ(header.count, WORD(7));
    // Seven entries make 6 + 7 * 14 = 104 bytes, with nothing missing and nothing trailing.
    CHECK_EQ(group.size(), sizeof(GroupIconHeader) + header.count * sizeof(GroupIconEntry));
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    // The second limit keeps a larger count from indexing past sizes.
    for (int i = 0; i < header.count && i < 7; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        // The width is a single byte, which cannot hold 256; the icon format stores that size as
        // 0.
        CHECK_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);
        CHECK_EQ(entry.bits, WORD(32));
    }
    // The system picks an image out of it for a window class.
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON,
                                               48, 48, 0));
    CHECK(icon != nullptr);
    if (icon)
        DestroyIcon(icon);
}

void manifestAsks()
{
    // Type 24 is RT_MANIFEST, and 1 is the id under which Windows looks for a program's own
    // manifest.
    const std::string manifest = resourceText(MAKEINTRESOURCEW(24), 1);
    CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

std::wstring versionString(const std::vector<BYTE> &info, const wchar_t *name)
{
    // The block name joins language 0409 and code page 04e4, which is 1252 in decimal: the same
    // pair that versionResource expects in the Translation entry.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value)
        return {};
    // value points into info, so the text is copied. A missing string comes back empty and matches
    // none of the expected rows.
    return std::wstring(static_cast<const wchar_t *>(value));
}

void versionResource()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    CHECK(size > 0);
    if (size == 0)
        return;
    std::vector<BYTE> info(size);
    CHECK(GetFileVersionInfoW(self, 0, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
    if (fixed) {
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1)));   // 1.0
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(6, 5)));   // .5.6
        CHECK_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
        CHECK_EQ(fixed->dwProductVersionLS, DWORD(MAKELONG(6, 5)));
    }
    const struct {
        const wchar_t *name;
        const wchar_t *value;
    } rows[] = {
        {L"FileVersion", L"1.0.5+6"},   {L"ProductVersion", L"1.0.5+6"}, {L"FileDescription", L"velto"},
        {L"InternalName", L"velto"},    {L"ProductName", L"velto"},      {L"OriginalFilename", L"velto.exe"},
    };
    for (const auto &row : rows) {
        if (versionString(info, row.name) != row.value)
            check::fail(__FILE__, __LINE__, "version string");
    }
    WORD *translation = nullptr;
    // The length is in bytes, so 4 covers the two words read in the next check.
    CHECK(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
    CHECK(translation && length >= 4 && translation[0] == 0x0409 && translation[1] == 1252);
}

} // namespace

int main()
{
    return check::runAll("test_win_resources", {
        {"iconGroupHasSevenSizes", iconGroupHasSevenSizes},
        {"manifestAsks", manifestAsks},
        {"versionResource", versionResource},
    });
}
