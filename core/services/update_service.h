#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace velto {

// A newer published build.
struct UpdateInfo {
    QString version;
    QString notes;
    QString downloadUrl;

    bool operator==(const UpdateInfo &) const = default;
};

class UpdateService {
public:
    static constexpr qint64 buildNumber = 6;
    static constexpr std::chrono::milliseconds deadline{12'000};

    // Asks the project gateway for a newer build; none when there is none or anything went wrong.
    static QCoro::Task<std::optional<UpdateInfo>> check();
    // Same, against another gateway origin and time limit (tests).
    static QCoro::Task<std::optional<UpdateInfo>> check(QString gatewayOrigin,
                                                        std::chrono::milliseconds timeLimit);

    // Reads the version file (JSON text); none unless it names a build newer than this one.
    // Safe on any input.
    static std::optional<UpdateInfo> readAnswer(const QString &text, const QString &gatewayOrigin);
};

} // namespace velto
