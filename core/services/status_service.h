#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace velto {

class PreferenceStore;

// The account status of the stored subscription, built from one status answer.
struct StatusInfo {
    QString state = QStringLiteral("unknown");
    std::optional<qint64> daysLeft;
    qint64 used = 0;
    std::optional<qint64> quota;
    qint64 maxIps = 0;
    qint64 devicesOnline = 0;
    QString announce;
    QString userNote;
    QString adminNote;

    // used / quota clamped to [0, 1]; none without a positive quota.
    std::optional<double> quotaPct() const;

    bool operator==(const StatusInfo &) const = default;
};

class StatusService {
public:
    static constexpr std::chrono::milliseconds deadline{10'000};

    // The project gateway origin this build carries ("https://host").
    static QString gateway();

    // The status address stored in `store` ("status_url"), or none.
    static QCoro::Task<std::optional<QString>> url(const PreferenceStore &store);
    // The account status, or none; never fails.
    static QCoro::Task<std::optional<StatusInfo>> poll(const PreferenceStore &store);
    // Same as poll(), against another gateway origin and time limit (tests).
    static QCoro::Task<std::optional<StatusInfo>> poll(const PreferenceStore &store, QString gatewayOrigin,
                                                       std::chrono::milliseconds timeLimit);

    // The addresses one poll asks, in order: the gateway mirror of the stored address first unless
    // the stored address already is on the gateway's host. Empty when the address is unusable.
    static QStringList addresses(const QString &stored, const QString &gatewayOrigin);

    // Reads one status answer (JSON text); none when it is not an object or a field is of the wrong
    // type. Safe on any input.
    static std::optional<StatusInfo> readAnswer(const QString &text);

private:
    static QCoro::Task<std::optional<StatusInfo>> fetch(QStringList addresses,
                                                        std::chrono::milliseconds timeLimit);
};

} // namespace velto
