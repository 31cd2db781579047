#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace velto {

class PreferenceStore;

// The user's subscription settings in the preference store the caller lends.
class SubscriptionStore {
public:
    // Saves the link and its status address; returns the message for the user when the text is
    // not a subscription link (nothing is stored then).
    static QCoro::Task<std::optional<QString>> saveLink(PreferenceStore &store, QString text);
    static QCoro::Task<bool> isConfigured(const PreferenceStore &store);
    // Empties the whole store and removes the copies of damaged store files set aside beside it.
    static QCoro::Task<void> signOut(PreferenceStore &store);
};

} // namespace velto
