#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace velto {

// The keys the system stores.
namespace keys {
inline const QString subUrl = QStringLiteral("sub_url");
inline const QString statusUrl = QStringLiteral("status_url");
inline const QString cachedServers = QStringLiteral("cached_servers");
// "1" when the app connects by itself once it has started; absent means off.
inline const QString connectAtStart = QStringLiteral("connect_at_start");
} // namespace keys

// The per-user persistent map of texts: one JSON object in a file readable by the user alone,
// replaced atomically on every change. Lives on the UI thread.
class PreferenceStore {
public:
    // The application's store, in folder(). Re-opened when folder() changes (tests).
    static PreferenceStore &instance();

    // The per-user data folder that holds the store (and files the app keeps beside it).
    static QString folder();
    // Tests point the application's store at a temporary folder; an empty text restores the
    // default location.
    static void setFolderOverride(const QString &folder);

    // Loads filePath. A file that cannot be read as a store is moved aside (kept, renamed with a
    // timestamp) and the store starts empty.
    explicit PreferenceStore(QString filePath);

    std::optional<QString> read(const QString &key) const;
    // Each change is on disk when the call returns; on failure it throws a std::runtime_error
    // whose text is a Persian description for the user (a file-system failure, shown without the
    // prefix of the app's general errors) and the store keeps its previous content.
    void write(const QString &key, const QString &value);
    void remove(const QString &key);
    void clear();
    // Removes the copies of damaged store files that load() moved aside: they may still hold the
    // link and its token. Best effort.
    void removeSetAsideCopies();

    QString filePath() const { return m_filePath; }
    // Where a damaged file was moved at load, if that happened.
    std::optional<QString> movedAside() const { return m_movedAside; }

private:
    void removeStaleTemporaries();
    void load();
    void save(const QMap<QString, QString> &values);

    QString m_filePath;
    QMap<QString, QString> m_values;
    std::optional<QString> m_movedAside;
};

} // namespace velto
