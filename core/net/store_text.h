#pragma once

#include "store_value.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

namespace velto {

// The store's file: one compact JSON object of string values in key order, the very bytes
// QJsonDocument(object).toJson(QJsonDocument::Compact) gives. That route copies every value
// through UTF-16 containers several times; with a cached server list of several megabytes it
// cost more than everything else a connect does, so the text is written directly.
QByteArray storeText(const QMap<QString, QString> &values);
// The store's file for values as the store keeps them (a value given as UTF-8 is written from
// its UTF-8), the same bytes as storeText of their texts, handed to `write` in pieces of about
// `piece` bytes as they are made, so that a store of megabytes is never held whole: on the
// machines we measured every fresh megabyte costs milliseconds of page faults.
void writeStoreText(const QMap<QString, StoreValue> &values, const std::function<void(QByteArrayView)> &write,
                    qsizetype piece = 256 * 1024);

} // namespace velto
