/*
 * Wraps shared UTF-8 without copying it, and picks the form to read by whether that pointer is
 * set.
 */
#include "store_value.h"

namespace velto {

StoreValue StoreValue::fromUtf8(std::shared_ptr<const std::string> utf8)
{
    StoreValue value;
    value.m_utf8 = std::move(utf8);
    return value;
}

QString StoreValue::text() const
{
    return m_utf8 ? QString::fromUtf8(m_utf8->data(), qsizetype(m_utf8->size())) : m_text;
}

} // namespace velto
