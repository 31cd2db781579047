#pragma once

#include "off_thread.h"
#include "server_list.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace velto {

class PreferenceStore;

inline constexpr std::chrono::milliseconds kSubscriptionDeadline{12000};

// The server list for one connect: a fresh download, or the last good list.
class SubService {
public:
    // The link is read from `store` and the list cached there; the store must outlive the load.
    // Throws SubscriptionError (no link saved, status other than 200), GeneralError (no servers
    // and no cache), or the JSON decoder's error for a damaged cache. The deadline is a parameter
    // so tests need not wait 12 s.
    // The body's decoding, reading, the cache's text and the store's file are the work of
    // `runner`'s thread (empty: Qt's global pool), so the screen keeps drawing; the cache is
    // kept only while the store still holds the link it came from (a sign-out meanwhile wins).
    static QCoro::Task<ServerList> load(PreferenceStore &store,
                                        std::chrono::milliseconds deadline = kSubscriptionDeadline,
                                        JobRunner runner = {});
};

} // namespace velto
