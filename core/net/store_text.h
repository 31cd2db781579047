#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace velto {

// The store's file: one compact JSON object of string values in key order, the very bytes
// QJsonDocument(object).toJson(QJsonDocument::Compact) gives. That route copies every value
// through UTF-16 containers several times; with a cached server list of several megabytes it
// cost more than everything else a connect does, so the text is written directly.
QByteArray storeText(const QMap<QString, QString> &values);

} // namespace velto
