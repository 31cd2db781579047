#pragma once

#include "store_value.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
// replaced atomically on every change. Lives on the UI thread; only a PendingWrite's run() works
// on another thread.
class PreferenceStore {
    struct Gate;

public:
    // One change whose file is encoded and written on a worker thread (a cached server list is
    // megabytes: tens of milliseconds): taken on the UI thread (pending()), set and run() once on
    // one worker, handed back to finish() on the UI thread. A change the UI thread makes
    // meanwhile wins: run() then writes nothing, or the UI thread's file replaces what it wrote.
    class PendingWrite {
    public:
        void set(const QString &key, StoreValue value);
        // The value as UTF-8 text, kept as it is (no trip through UTF-16, neither here nor in the
        // file); malformed bytes are read as QString::fromUtf8 reads them, and then written as Qt
        // would.
        void setUtf8(const QString &key, std::string utf8);
        // The same, sharing a text that nobody changes any more (a server list's).
        void setUtf8(const QString &key, std::shared_ptr<const std::string> utf8);
        // Writes the store with the change unless the store changed since pending(); throws like
        // write(). Any one thread.
        void run();

        const QString &key() const { return m_key; }
        const StoreValue &value() const { return m_value; }

    private:
        friend class PreferenceStore;
        std::shared_ptr<Gate> m_gate;
        quint64 m_generation = 0;
        QString m_filePath;
        QMap<QString, StoreValue> m_values;
        QString m_key;
        StoreValue m_value;
        bool m_written = false;
    };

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
    // The value as the store keeps it (a cached list: its UTF-8, shared), so that megabytes can
    // be read on a worker without a UTF-16 copy made here first.
    std::optional<StoreValue> stored(const QString &key) const;
    // Each change is on disk when the call returns; on failure it throws a std::runtime_error
    // whose text is a Persian description for the user (a file-system failure, shown without the
    // prefix of the app's general errors) and the store keeps its previous content.
    void write(const QString &key, const QString &value);
    void remove(const QString &key);
    void clear();
    // Removes the copies of damaged store files that load() moved aside: they may still hold the
    // link and its token. Best effort.
    void removeSetAsideCopies();

    // The store as it is now, for one change made off the UI thread.
    PendingWrite pending() const;
    // True when the change is now the store's content, in memory as on disk; false when it was
    // not written or the store changed after pending() (the file then holds the later content).
    bool finish(PendingWrite &&write);

    QString filePath() const { return m_filePath; }
    // Where a damaged file was moved at load, if that happened.
    std::optional<QString> movedAside() const { return m_movedAside; }

private:
    void removeStaleTemporaries();
    void load();
    void save(const QMap<QString, StoreValue> &values);

    // Orders the file's writes between the UI thread and a PendingWrite's worker: every change
    // on the UI thread counts up the generation before it writes, and a worker writes only while
    // the generation is the one it started from.
    struct Gate {
        std::mutex writing;
        std::atomic<quint64> generation{0};
    };

    QString m_filePath;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    QMap<QString, StoreValue> m_values;
    std::optional<QString> m_movedAside;
};

} // namespace velto
