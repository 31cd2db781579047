#pragma once

#include "system_proxy.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace velto {

inline constexpr std::chrono::milliseconds kToolDeadline{3000};

// What bypasses the proxy while connected: this machine and the private networks.
QStringList gnomeBypass();

// GNOME and desktops that share its settings: org.gnome.system.proxy through `gsettings`.
class GnomeSystemProxy : public SystemProxy {
public:
    explicit GnomeSystemProxy(QString gsettings, std::chrono::milliseconds deadline = kToolDeadline);
    QCoro::Task<> setServer(QString hostPort) override;
    QCoro::Task<> setEnabled(bool on) override;
    QCoro::Task<QJsonObject> save() override;
    QCoro::Task<> restore(QJsonObject saved) override;

private:
    QCoro::Task<> set(QStringList arguments);
    QCoro::Task<> setAll(QList<QStringList> writes);
    QString m_gsettings;
    std::chrono::milliseconds m_deadline;
};

// KDE Plasma: kioslaverc through kwriteconfig5/6 (read with kreadconfig5/6), then a D-Bus notice
// to running KIO programs.
class KdeSystemProxy : public SystemProxy {
public:
    KdeSystemProxy(QString kwriteconfig, QString kreadconfig, QString dbusSend,
                   std::chrono::milliseconds deadline = kToolDeadline);
    QCoro::Task<> setServer(QString hostPort) override;
    QCoro::Task<> setEnabled(bool on) override;
    QCoro::Task<QJsonObject> save() override;
    QCoro::Task<> restore(QJsonObject saved) override;

private:
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> notify();
    QString m_kwriteconfig;
    QString m_kreadconfig;
    QString m_dbusSend;
    std::chrono::milliseconds m_deadline;
};

// Picks the backend for the desktop named by XDG_CURRENT_DESKTOP, with tools looked up in
// `searchDirs` (absolute folders only). Null when neither desktop or tool is there.
std::unique_ptr<SystemProxy> makeLinuxSystemProxy(const QString &currentDesktop, const QStringList &searchDirs);

} // namespace velto
