#include "core/update_service.h"

#include "core/service_json.h"

namespace velto {

namespace sj = servicejson;

std::optional<UpdateInfo> UpdateService::readAnswer(const QString &text,
                                                    const QString &gatewayOrigin)
{
    const std::optional<sj::Json> object = sj::parseObject(text);
    if (!object)
        return std::nullopt;

    const sj::Json *app = sj::field(*object, "app");
    if (!app || !app->is_string() || app->get_ref<const std::string &>() != "velto")
        return std::nullopt;

    qint64 code = 0;
    if (const sj::Json *value = sj::field(*object, "code")) {
        const std::optional<qint64> n = sj::truncated(*value);
        if (!n)
            return std::nullopt;
        code = *n;
    }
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
