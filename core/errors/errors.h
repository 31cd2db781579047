#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace velto {

// An error whose text the user reads as it stands.
class SubscriptionError : public std::runtime_error {
public:
    explicit SubscriptionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Any other failure that carries a message for the user.
class GeneralError : public std::runtime_error {
public:
    explicit GeneralError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The one rule for what the user sees of an error: a SubscriptionError shows its message alone,
// a GeneralError "Exception: " followed by its message, and any other failure (file system,
// process start) its own description.
inline QString errorText(const std::exception &error)
{
    if (const auto *sub = dynamic_cast<const SubscriptionError *>(&error))
        return sub->message();
    if (const auto *general = dynamic_cast<const GeneralError *>(&error))
        return QStringLiteral("Exception: ") + general->message();
    return QString::fromUtf8(error.what());
}

} // namespace velto
