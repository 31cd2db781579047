#pragma once

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

namespace velto {

class PreferenceStore;

using Outbound = nlohmann::ordered_json;

inline constexpr std::chrono::milliseconds kSubscriptionDeadline{12000};

// The server list for one connect: a fresh download, or the last good list.
class SubService {
public:
    // The link is read from `store` and the list cached there; the store must outlive the load.
    // Throws SubscriptionError (no link saved, status other than 200), GeneralError (no servers
    // and no cache), or the JSON decoder's error for a damaged cache. The deadline is a parameter
    // so tests need not wait 12 s.
    static QCoro::Task<std::vector<Outbound>> load(PreferenceStore &store,
                                                   std::chrono::milliseconds deadline = kSubscriptionDeadline);
};

} // namespace velto
