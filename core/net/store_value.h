#pragma once

#include <QString>

#include <memory>
#include <string>

namespace velto {

// One text of the preference store, kept in the form it was given: UTF-16, or the UTF-8 a cached
// server list arrives in. The list is megabytes that are written out as they are and read back
// only when a download fails; turning it into UTF-16 up front doubled its memory and, in fresh
// pages, cost more than reading the subscription. Copies share the text.
class StoreValue {
public:
    StoreValue() = default;
    // Every value but a cached list is given as a QString.
    StoreValue(QString text) : m_text(std::move(text)) {}
    // `utf8` must be valid UTF-8 without a leading byte-order mark: exactly the bytes that the
    // same text in UTF-16 gives back (PreferenceStore::PendingWrite::setUtf8 checks).
    static StoreValue fromUtf8(std::shared_ptr<const std::string> utf8);

    // The text in UTF-16; a UTF-8 value is converted at every call.
    QString text() const;
    // The UTF-8 the value was given as; null for a value given as a QString.
    const std::string *utf8() const { return m_utf8.get(); }

private:
    QString m_text;
    std::shared_ptr<const std::string> m_utf8;
};

} // namespace velto
