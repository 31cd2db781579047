/*
 * Reads, writes, saves and restores the user's proxy in two places: the registry values and
 * WinINet's options for each connection. ProxySettings reaches the connections through a
 * ConnectionApi and tells running programs through a notifier, so both can be replaced. setServer
 * has to come before setEnabled(true), which reads the address back from the registry to give it
 * to the connections. A snapshot from save() can travel as text through EncodeSaved and
 * DecodeSaved and goes back in through restore().
 */
#include "proxy_settings.h"

#include "registry.h"

#include <ras.h>
#include <raserror.h>

namespace velto::win {
namespace {

// Older SDK headers lack it; it reports automatic detection, which INTERNET_PER_CONN_FLAGS
// leaves out on Windows 7 and later.
constexpr DWORD kPerConnFlagsUi = 10;

constexpr const wchar_t *kEnable = L"ProxyEnable";
constexpr const wchar_t *kServer = L"ProxyServer";
constexpr const wchar_t *kOverride = L"ProxyOverride";
constexpr const wchar_t *kAutoConfig = L"AutoConfigURL";

// Takes over a string that WinINet allocated for a query; the receiver has to release it with
// GlobalFree. Null becomes empty text.
std::wstring takeString(wchar_t *value)
{
    if (!value)
        return {};
    std::wstring text(value);
    GlobalFree(value);
    return text;
}

// Reads the four options of one connection in a single call. The flags option is a parameter
// because the plain and the UI flags are fetched the same way. An empty name becomes a null
// pszConnection, which WinINet takes as the LAN.
std::optional<ConnectionProxy> queryConnection(const std::wstring &name, DWORD flagsOption)
{
    INTERNET_PER_CONN_OPTIONW options[4] = {};
    options[0].dwOption = flagsOption;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = name.empty() ? nullptr : const_cast<wchar_t *>(name.c_str());
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return std::nullopt;
    ConnectionProxy proxy;
    proxy.flags = options[0].Value.dwValue;
    proxy.server = takeString(options[1].Value.pszValue);
    proxy.bypass = takeString(options[2].Value.pszValue);
    proxy.autoConfigUrl = takeString(options[3].Value.pszValue);
    return proxy;
}

bool setConnection(const std::wstring &name, const ConnectionProxy &proxy, DWORD flagsOption)
{
    // pszValue is not const, so the call gets writable copies, which live until it has returned.
    std::wstring server = proxy.server, bypass = proxy.bypass, autoConfig = proxy.autoConfigUrl;
    INTERNET_PER_CONN_OPTIONW options[4] = {};
    options[0].dwOption = flagsOption;
    options[0].Value.dwValue = proxy.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[3].Value.pszValue = autoConfig.data();
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = name.empty() ? nullptr : const_cast<wchar_t *>(name.c_str());
    list.dwOptionCount = 4;
    list.pOptions = options;
    return InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list) != FALSE;
}

// Tries with room for one entry and repeats with a larger buffer if that is too small.
// RasEnumEntriesW checks dwSize in the buffer to learn the structure version, so it is set before
// each attempt.
std::vector<std::wstring> rasEntries()
{
    std::vector<RASENTRYNAMEW> names(1);
    names[0].dwSize = sizeof(RASENTRYNAMEW);
    DWORD bytes = sizeof(RASENTRYNAMEW);
    DWORD count = 0;
    DWORD status = RasEnumEntriesW(nullptr, nullptr, names.data(), &bytes, &count);
    if (status == ERROR_BUFFER_TOO_SMALL) {
        // One slot more than asked for: if three entries are needed, `bytes` holds three
        // structures and four are provided.
        names.resize(bytes / sizeof(RASENTRYNAMEW) + 1);
        for (auto &entry : names) {
            entry = {};
            entry.dwSize = sizeof(RASENTRYNAMEW);
        }
        bytes = static_cast<DWORD>(names.size() * sizeof(RASENTRYNAMEW));
        status = RasEnumEntriesW(nullptr, nullptr, names.data(), &bytes, &count);
    }
    std::vector<std::wstring> entries;
    if (status != ERROR_SUCCESS)
        return entries; // no phone book: no entries
    // `count` comes from the system, so the buffer's own size bounds the loop as well.
    for (DWORD i = 0; i < count && i < names.size(); ++i)
        entries.emplace_back(names[i].szEntryName);
    return entries;
}

// Fields are separated by tabs; a tab, line break or backslash inside one is escaped. A field
// that may be missing starts with '+' when present and is "-" when missing.
std::wstring escaped(const std::wstring &text)
{
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'\\')
            out += L"\\\\";
        else if (c == L'\t')
            out += L"\\t";
        else if (c == L'\n')
            out += L"\\n";
        else
            out += c;
    }
    return out;
}

// Reverses escaped() while splitting. A real tab starts a new field, whereas a backslash followed
// by t puts a tab into the current one. A backslash at the very end or before an unknown character
// rejects the whole text. Empty text gives one empty field.
std::optional<std::vector<std::wstring>> splitFields(const std::wstring &text)
{
    std::vector<std::wstring> fields(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\t') {
            fields.emplace_back();
        } else if (c == L'\\') {
            if (++i == text.size())
                return std::nullopt;
            const wchar_t next = text[i];
            if (next == L't')
                fields.back() += L'\t';
            else if (next == L'n')
                fields.back() += L'\n';
            else if (next == L'\\')
                fields.back() += L'\\';
            else
                return std::nullopt;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::wstring optionalField(const std::optional<std::wstring> &value)
{
    return value ? L"+" + escaped(*value) : std::wstring(L"-");
}

// The leading '+' keeps an empty value apart from a missing one: "+" is present and empty, "-" is
// missing, and a field with neither mark is refused.
bool readOptional(const std::wstring &field, std::optional<std::wstring> &out)
{
    if (field == L"-") {
        out.reset();
        return true;
    }
    if (field.empty() || field[0] != L'+')
        return false;
    out = field.substr(1);
    return true;
}

std::optional<DWORD> readNumber(const std::wstring &field)
{
    // Ten digits are enough for 4294967295 and keep the 64-bit sum from overflowing. 9999999999
    // gets past this test and is turned down by the range check after the loop.
    if (field.empty() || field.size() > 10)
        return std::nullopt;
    unsigned long long value = 0;
    for (const wchar_t c : field) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

} // namespace

// Writes five leading fields (version, enable, server, bypass, PAC address), then five for each
// connection. Enable 1, server "host:80", no other values and a LAN entry with flags 1 and empty
// strings give v1, +1, +host:80, -, - and then an empty name, 1 and three empty fields: ten in
// all.
std::wstring EncodeSaved(const SavedProxy &saved)
{
    std::wstring text = L"v1\t";
    text += saved.enable ? L"+" + std::to_wstring(*saved.enable) : std::wstring(L"-");
    text += L"\t" + optionalField(saved.server) + L"\t" + optionalField(saved.override) + L"\t"
            + optionalField(saved.autoConfigUrl);
    for (const auto &[name, options] : saved.connections)
        text += L"\t" + escaped(name) + L"\t" + std::to_wstring(options.flags) + L"\t" + escaped(options.server)
                + L"\t" + escaped(options.bypass) + L"\t" + escaped(options.autoConfigUrl);
    return text;
}

std::optional<SavedProxy> DecodeSaved(const std::wstring &text)
{
    const auto fields = splitFields(text);
    // Five fields mean no connections and fifteen mean two; twelve are refused, as the seven left
    // over are not a multiple of five. The minimum is tested first because the unsigned
    // subtraction would wrap below it.
    if (!fields || fields->size() < 5 || (fields->size() - 5) % 5 != 0 || (*fields)[0] != L"v1")
        return std::nullopt;
    SavedProxy saved;
    const std::wstring &enable = (*fields)[1];
    if (enable != L"-") {
        // The assignment is part of the test: a number that readNumber refuses leaves `enable`
        // empty and rejects the record.
        if (enable.empty() || enable[0] != L'+' || !(saved.enable = readNumber(enable.substr(1))))
            return std::nullopt;
    }
    if (!readOptional((*fields)[2], saved.server) || !readOptional((*fields)[3], saved.override)
        || !readOptional((*fields)[4], saved.autoConfigUrl))
        return std::nullopt;
    // Field i is the connection's name and the four after it are its options. The name is not
    // checked, since an empty one stands for the LAN.
    for (size_t i = 5; i < fields->size(); i += 5) {
        ConnectionProxy options;
        const auto flags = readNumber((*fields)[i + 1]);
        if (!flags)
            return std::nullopt;
        options.flags = *flags;
        options.server = (*fields)[i + 2];
        options.bypass = (*fields)[i + 3];
        options.autoConfigUrl = (*fields)[i + 4];
        saved.connections.emplace_back((*fields)[i], std::move(options));
    }
    return saved;
}

std::wstring LocalBypass()
{
    std::wstring list = L"<local>;localhost;127.*;10.*";
    for (int second = 16; second <= 31; ++second)
        list += L";172." + std::to_wstring(second) + L".*";
    return list + L";192.168.*";
}

ConnectionApi WinInetConnections()
{
    ConnectionApi api;
    api.entries = rasEntries;
    // INTERNET_PER_CONN_FLAGS carries the proxy and PAC bits everywhere; automatic detection is
    // read and written through the UI flags where the system has them.
    api.query = [](const std::wstring &name) {
        std::optional<ConnectionProxy> proxy = queryConnection(name, INTERNET_PER_CONN_FLAGS);
        if (proxy) {
            // Only the automatic detection bit is taken from the UI flags. Plain flags 3 (direct
            // and proxy) with UI flags 9 (direct and detection) give 11. If the UI query fails,
            // the plain flags stand as they are.
            if (const auto ui = queryConnection(name, kPerConnFlagsUi))
                proxy->flags = (proxy->flags & ~DWORD(PROXY_TYPE_AUTO_DETECT)) | (ui->flags & PROXY_TYPE_AUTO_DETECT);
        }
        return proxy;
    };
    api.set = [](const std::wstring &name, const ConnectionProxy &proxy) {
        if (!setConnection(name, proxy, INTERNET_PER_CONN_FLAGS))
            return false;
        // The result is not used: a system without the UI option still counts as set once the
        // plain flags were accepted.
        setConnection(name, proxy, kPerConnFlagsUi);
        return true;
    };
    return api;
}

bool InternetNotify(DWORD option)
{
    return InternetSetOptionW(nullptr, option, nullptr, 0) != FALSE;
}

ProxySettings::ProxySettings()
    : ProxySettings(HKEY_CURRENT_USER, kInternetSettingsKey, [](DWORD option) { InternetNotify(option); },
                    WinInetConnections())
{
}

ProxySettings::ProxySettings(HKEY root, std::wstring subkey, Notifier notifier, ConnectionApi connections)
    : m_root(root), m_subkey(std::move(subkey)), m_notifier(std::move(notifier)), m_connections(std::move(connections))
{
}

LSTATUS ProxySettings::setServer(const std::wstring &hostPort) const
{
    const LSTATUS status = WriteString(m_root, m_subkey, kServer, hostPort);
    if (status == ERROR_SUCCESS)
        announce();
    return status;
}

// Runs as a chain in which each step needs the success of the one before. The bypass list and the
// PAC address are dealt with before "ProxyEnable" is switched on, so a failure there leaves that
// value untouched. The notice goes out only when the whole chain succeeded.
LSTATUS ProxySettings::setEnabled(bool on) const
{
    LSTATUS status = ERROR_SUCCESS;
    if (on) {
        status = WriteString(m_root, m_subkey, kOverride, LocalBypass());
        // A PAC address in the registry would still be followed by some programs.
        if (status == ERROR_SUCCESS)
            status = DeleteValue(m_root, m_subkey, kAutoConfig);
    }
    if (status == ERROR_SUCCESS)
        status = WriteDword(m_root, m_subkey, kEnable, on ? 1u : 0u);
    if (status == ERROR_SUCCESS && on)
        status = applyToConnections();
    if (status == ERROR_SUCCESS)
        announce();
    return status;
}

LSTATUS ProxySettings::applyToConnections() const
{
    // Without a set function the registry values are all there is to change, which counts as
    // success.
    if (!m_connections.set)
        return ERROR_SUCCESS;
    ConnectionProxy ours;
    ours.flags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY; // no PROXY_TYPE_AUTO_PROXY_URL, no AUTO_DETECT
    // Read back from the registry, so the connections get what setServer() stored last, or empty
    // text if there is no value.
    ours.server = server().value_or(std::wstring());
    ours.bypass = LocalBypass();
    // The empty name comes first and stands for the LAN; the phone book entries follow.
    std::vector<std::wstring> names{std::wstring()};
    if (m_connections.entries)
        for (std::wstring &entry : m_connections.entries())
            names.push_back(std::move(entry));
    // The first refusal ends the loop. Connections set before it keep the new options, and
    // setEnabled() returns the error without a notice.
    for (const std::wstring &name : names)
        if (!m_connections.set(name, ours))
            return ERROR_INVALID_FUNCTION;
    return ERROR_SUCCESS;
}

std::optional<SavedProxy> ProxySettings::save() const
{
    SavedProxy saved;
    saved.enable = ReadDword(m_root, m_subkey, kEnable);
    saved.server = ReadString(m_root, m_subkey, kServer);
    saved.override = ReadString(m_root, m_subkey, kOverride);
    saved.autoConfigUrl = ReadString(m_root, m_subkey, kAutoConfig);
    if (m_connections.query) {
        std::vector<std::wstring> names{std::wstring()};
        if (m_connections.entries)
            for (std::wstring &entry : m_connections.entries())
                names.push_back(std::move(entry));
        for (const std::wstring &name : names) {
            std::optional<ConnectionProxy> options = m_connections.query(name);
            // One unreadable connection voids the snapshot: a record without it could not bring
            // that connection back.
            if (!options)
                return std::nullopt;
            saved.connections.emplace_back(name, std::move(*options));
        }
    }
    return saved;
}

LSTATUS ProxySettings::restore(const SavedProxy &saved) const
{
    // Walks the saved names and not the current entries, so a connection added since the snapshot
    // is left as it is.
    if (m_connections.set) {
        for (const auto &[name, options] : saved.connections)
            if (!m_connections.set(name, options))
                return ERROR_INVALID_FUNCTION;
    }
    // The connections may have rewritten the values too: the values go last, exactly as saved.
    LSTATUS status = saved.enable ? WriteDword(m_root, m_subkey, kEnable, *saved.enable)
                                  : DeleteValue(m_root, m_subkey, kEnable);
    // Holds pointers into `saved`, so the three text values share one loop without being copied.
    const std::pair<const wchar_t *, const std::optional<std::wstring> *> texts[] = {
        {kServer, &saved.server}, {kOverride, &saved.override}, {kAutoConfig, &saved.autoConfigUrl}};
    for (const auto &[name, value] : texts) {
        // After a failed write the remaining values are left alone, and the first error is the one
        // returned.
        if (status != ERROR_SUCCESS)
            break;
        status = *value ? WriteString(m_root, m_subkey, name, **value) : DeleteValue(m_root, m_subkey, name);
    }
    if (status == ERROR_SUCCESS)
        announce();
    return status;
}

std::optional<std::wstring> ProxySettings::server() const
{
    return ReadString(m_root, m_subkey, kServer);
}

std::optional<DWORD> ProxySettings::enabled() const
{
    return ReadDword(m_root, m_subkey, kEnable);
}

void ProxySettings::announce() const
{
    // The announcement is advice to other programs; the value is written either way, so a
    // refused notice is not a failed write.
    if (!m_notifier)
        return;
    m_notifier(INTERNET_OPTION_SETTINGS_CHANGED);
    m_notifier(INTERNET_OPTION_REFRESH);
}

} // namespace velto::win
