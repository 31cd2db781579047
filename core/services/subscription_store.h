#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace velto {

// The user's subscription settings in the preference store.
class SubscriptionStore {
public:
    // Saves the link and its status address; returns the message for the user when the text is
    // not a subscription link (nothing is stored then).
    static QCoro::Task<std::optional<QString>> saveLink(QString text);
    static QCoro::Task<bool> isConfigured();
    // Empties the whole store.
    static QCoro::Task<void> signOut();
};

} // namespace velto
