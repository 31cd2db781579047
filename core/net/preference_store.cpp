#include "preference_store.h"

#include "messages.h"
#include "store_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>
#include <stdexcept>

namespace velto {

namespace {

constexpr auto kFileName = "preferences.json";
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

QString &folderOverride()
{
    static QString folder;
    return folder;
}

std::unique_ptr<PreferenceStore> &sharedStore()
{
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

// A file-system failure: its own Persian description, which the user sees as it stands (not a
// GeneralError, whose text would carry the English prefix of the app's own errors).
std::runtime_error storeError(const QString &what, const QString &path)
{
    return std::runtime_error((what + QStringLiteral(" (") + path + QLatin1Char(')')).toStdString());
}

// The name load() gives a damaged file that it moves aside: "<file>.corrupt-<stamp>[-<n>]".
QRegularExpression setAsidePattern(const QString &fileName)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(fileName)
                              + QStringLiteral("\\.corrupt-[0-9]{8}-[0-9]{6}(-[0-9]+)?$"));
}

// Parses a store file: a JSON object whose values are all texts.
std::optional<QMap<QString, StoreValue>> parseStore(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, StoreValue> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

// The store file replaced in one rename, so a crash leaves either the old or the new store. Its
// text is written as it is made. Any thread.
void writeStoreFile(const QString &filePath, const QMap<QString, StoreValue> &values)
{
    const QFileInfo info(filePath);
    QDir dir = info.dir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        throw storeError(messages::storeFolderFailed, QDir::toNativeSeparators(dir.absolutePath()));
    QFile::setPermissions(dir.absolutePath(), kOwnerFolder);

    QSaveFile file(filePath);
    const QString shownPath = QDir::toNativeSeparators(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw storeError(messages::storeWriteFailed, shownPath);
    file.setPermissions(kOwnerFile);
    bool written = true;
    writeStoreText(values, [&](QByteArrayView piece) {
        written = written && file.write(piece.data(), piece.size()) == piece.size();
    });
    if (!written || !file.commit())
        throw storeError(messages::storeWriteFailed, shownPath);
    QFile::setPermissions(filePath, kOwnerFile);
}

} // namespace

QString PreferenceStore::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void PreferenceStore::setFolderOverride(const QString &folder)
{
    folderOverride() = folder;
    sharedStore().reset();
}

PreferenceStore &PreferenceStore::instance()
{
    const QString path = QDir(folder()).filePath(QString::fromLatin1(kFileName));
    auto &store = sharedStore();
    if (!store || store->filePath() != path)
        store = std::make_unique<PreferenceStore>(path);
    return *store;
}

PreferenceStore::PreferenceStore(QString filePath) : m_filePath(std::move(filePath))
{
    removeStaleTemporaries();
    load();
}

void PreferenceStore::removeStaleTemporaries()
{
    // A write killed between creating its temporary copy and renaming it leaves "<file>.XXXXXX"
    // behind, holding the same secrets as the store; nothing else will ever read or remove it.
    const QFileInfo store(m_filePath);
    const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(store.fileName())
                                       + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QDir folder = store.dir();
    const QStringList candidates =
        folder.entryList({store.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : candidates) {
        if (temporary.match(name).hasMatch())
            folder.remove(name);
    }
}

void PreferenceStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    std::optional<QMap<QString, StoreValue>> values;
    if (file.open(QIODevice::ReadOnly))
        values = parseStore(file.readAll());
    file.close();
    if (values) {
        m_values = std::move(*values);
        return;
    }

    // Keep what we could not read for the user to inspect; start empty.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_filePath + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_filePath, aside))
        m_movedAside = aside;
}

std::optional<QString> PreferenceStore::read(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it->text();
}

std::optional<StoreValue> PreferenceStore::stored(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void PreferenceStore::write(const QString &key, const QString &value)
{
    QMap<QString, StoreValue> next = m_values;
    next.insert(key, value);
    save(next);
    m_values = std::move(next);
}

void PreferenceStore::remove(const QString &key)
{
    if (!m_values.contains(key))
        return;
    QMap<QString, StoreValue> next = m_values;
    next.remove(key);
    save(next);
    m_values = std::move(next);
}

void PreferenceStore::clear()
{
    save({});
    m_values.clear();
}

void PreferenceStore::removeSetAsideCopies()
{
    const QFileInfo store(m_filePath);
    const QRegularExpression pattern = setAsidePattern(store.fileName());
    QDir folder = store.dir();
    const QStringList candidates =
        folder.entryList({store.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : candidates) {
        if (pattern.match(name).hasMatch())
            folder.remove(name);
    }
    m_movedAside.reset();
}

void PreferenceStore::save(const QMap<QString, StoreValue> &values)
{
    // Counted before waiting for a worker's write, so that a worker yet to write leaves it to us.
    ++m_gate->generation;
    const std::lock_guard lock(m_gate->writing);
    writeStoreFile(m_filePath, values);
}

PreferenceStore::PendingWrite PreferenceStore::pending() const
{
    PendingWrite write;
    write.m_gate = m_gate;
    write.m_generation = m_gate->generation;
    write.m_filePath = m_filePath;
    write.m_values = m_values;
    return write;
}

bool PreferenceStore::finish(PendingWrite &&write)
{
    if (!write.m_written || write.m_gate != m_gate || write.m_generation != m_gate->generation)
        return false;
    m_values = std::move(write.m_values);
    return true;
}

void PreferenceStore::PendingWrite::set(const QString &key, StoreValue value)
{
    m_key = key;
    m_value = std::move(value);
}

void PreferenceStore::PendingWrite::setUtf8(const QString &key, std::string utf8)
{
    setUtf8(key, std::make_shared<const std::string>(std::move(utf8)));
}

void PreferenceStore::PendingWrite::setUtf8(const QString &key, std::shared_ptr<const std::string> utf8)
{
    m_key = key;
    // Only bytes that come back from UTF-16 unchanged may stand for the value: not malformed ones
    // (read as replacement characters), not a leading byte-order mark (dropped).
    const QByteArrayView bytes(utf8->data(), qsizetype(utf8->size()));
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
        m_value = StoreValue::fromUtf8(std::move(utf8));
    else
        m_value = QString::fromUtf8(bytes);
}

void PreferenceStore::PendingWrite::run()
{
    if (m_gate->generation != m_generation)
        return;
    m_values.insert(m_key, m_value);
    const std::lock_guard lock(m_gate->writing);
    if (m_gate->generation != m_generation)
        return;
    writeStoreFile(m_filePath, m_values);
    m_written = true;
}

} // namespace velto
