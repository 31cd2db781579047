#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <string_view>

namespace velto {

// The store's file: one compact JSON object of string values in key order, the very bytes
// QJsonDocument(object).toJson(QJsonDocument::Compact) gives. That route copies every value
// through UTF-16 containers several times; with a cached server list of several megabytes it
// cost more than everything else a connect does, so the text is written directly.
QByteArray storeText(const QMap<QString, QString> &values);
// The same bytes, with the value of `key` written from `utf8`, which must be exactly what
// values[key].toUtf8() gives (a cached list arrives as UTF-8: no trip through UTF-16 and back).
QByteArray storeText(const QMap<QString, QString> &values, const QString &key, std::string_view utf8);
// The bytes of storeText(values, key, utf8) (an empty key: storeText(values)), handed to `write`
// in pieces of about `piece` bytes as they are made, so that a store of megabytes is never held
// whole: on the machines we measured every fresh megabyte costs milliseconds of page faults.
void writeStoreText(const QMap<QString, QString> &values, const QString &key, std::string_view utf8,
                    const std::function<void(QByteArrayView)> &write, qsizetype piece = 256 * 1024);

} // namespace velto
