// Reading status and update answers: plain functions without network or coroutines, so that
// fuzzing can instrument them alone.
#include "service_json.h"
#include "status_service.h"
#include "update_service.h"

#include <QUrl>

#include <algorithm>

namespace velto {

namespace sj = servicejson;

// Gives a fraction from 0 to 1, not a number up to 100: used 25 of quota 100 yields 0.25.
std::optional<double> StatusInfo::quotaPct() const
{
    // A missing, zero or negative quota has no meaningful share, and leaving here also keeps the
    // division below from meeting a zero divisor.
    if (!quota || *quota <= 0)
        return std::nullopt;
    // Usage beyond the quota stays at 1.0 (150 of 100 gives 1.0, not 1.5), and a negative count
    // becomes 0.0.
    return std::clamp(static_cast<double>(used) / static_cast<double>(*quota), 0.0, 1.0);
}

QStringList StatusService::addresses(const QString &stored, const QString &gatewayOrigin)
{
    if (stored.isEmpty())
        return {};
    const QUrl url(stored, QUrl::StrictMode);
    // Without a host the path could run into the gateway's host name when joined to it.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QUrl gatewayUrl(gatewayOrigin, QUrl::StrictMode);
    // When the stored address is already on the gateway's host, a second entry would only repeat
    // it. Both hosts are compared in encoded form, so an international name matches its ASCII
    // spelling.
    if (url.host(QUrl::FullyEncoded) == gatewayUrl.host(QUrl::FullyEncoded))
        return {stored};
    // Order matters to a caller that tries the list from the front: the same path on the gateway
    // comes first, the stored address second.
    return {gatewayOrigin + url.path(QUrl::FullyEncoded), stored};
}

std::optional<StatusInfo> StatusService::readAnswer(const QString &text)
{
    const std::optional<sj::Json> object = sj::parseObject(text);
    if (!object)
        return std::nullopt;

    StatusInfo info;
    if (const sj::Json *state = sj::field(*object, "state"))
        info.state = sj::textForm(*state);

    // A number of the wrong type fails the whole answer.
    bool wrongType = false;
    // An absent or null key yields nullopt without setting wrongType, while a present value that
    // is not a number sets it. A fraction is accepted and cut, so 12.9 reads as 12.
    const auto number = [&](std::string_view key) -> std::optional<qint64> {
        const sj::Json *value = sj::field(*object, key);
        if (!value)
            return std::nullopt;
        std::optional<qint64> n = sj::truncated(*value);
        if (!n)
            wrongType = true;
        return n;
    };
    info.daysLeft = number("days_left");
    info.used = number("used").value_or(0);
    info.quota = number("quota");
    info.maxIps = number("max_ips").value_or(0);
    info.devicesOnline = number("devices_online").value_or(0);
    // Must follow every number() call: value_or(0) above makes a wrongly typed field look like a
    // missing one, and only the flag still tells them apart.
    if (wrongType)
        return std::nullopt;

    const auto note = [&](std::string_view key) {
        const sj::Json *value = sj::field(*object, key);
        return value ? sj::trimmed(sj::textForm(*value)) : QString();
    };
    info.announce = note("announce");
    info.userNote = note("user_note");
    info.adminNote = note("admin_note");
    return info;
}

std::optional<UpdateInfo> UpdateService::readAnswer(const QString &text,
                                                    const QString &gatewayOrigin)
{
    const std::optional<sj::Json> object = sj::parseObject(text);
    if (!object)
        return std::nullopt;

    const sj::Json *app = sj::field(*object, "app");
    // The type test has to come before get_ref, which throws when the value is not a string.
    if (!app || !app->is_string() || app->get_ref<const std::string &>() != "velto")
        return std::nullopt;

    // A missing or null code stays 0 and goes through the same comparison as a sent one; a code
    // that is not a number rejects the answer.
    qint64 code = 0;
    if (const sj::Json *value = sj::field(*object, "code")) {
        const std::optional<qint64> n = sj::truncated(*value);
        if (!n)
            return std::nullopt;
        code = *n;
    }
    // An equal code means this build is already the offered one, so only a strictly greater code
    // yields an UpdateInfo.
    if (code <= buildNumber)
        return std::nullopt;

    UpdateInfo info;
    const sj::Json *version = sj::field(*object, "version");
    info.version = version ? sj::textForm(*version) : QStringLiteral("?");
    const sj::Json *notes = sj::field(*object, "notes");
    info.notes = notes ? sj::trimmed(sj::textForm(*notes)) : QString();
    info.downloadUrl = gatewayOrigin + u'/';
    return info;
}

} // namespace velto
