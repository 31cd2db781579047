#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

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

} // namespace velto
