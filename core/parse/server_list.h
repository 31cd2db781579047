#pragma once

#include "sub_parser.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A subscription's servers as text: the records' compact JSON, exactly as toCompactJson writes
// them, and where each record's "tag" and "server" values are in it (all the configuration reads
// of a record). Read from a body, no value is built per record: for a long list, building the
// values, encoding them for the cache and the configuration, and freeing them cost several times
// the reading of the links.
class ServerList {
public:
    ServerList() : m_text(std::make_shared<const std::string>("[]")) {}
    // Any records (a cached list, tests): the same text as a body's when they are the same records.
    explicit ServerList(const std::vector<Outbound> &records);
    // The records of SubParser::parseBody(body).
    static ServerList fromBody(std::string_view body);

    std::size_t size() const { return m_places.size(); }
    bool empty() const { return m_places.empty(); }

    // The list as one JSON array: toCompactJson(records), the form the cache stores.
    const std::string &arrayText() const { return *m_text; }
    // The same text, shared rather than copied (the store keeps it as the cache's value).
    std::shared_ptr<const std::string> sharedArrayText() const { return m_text; }
    // The records alone, separated by ",".
    std::string_view recordsText() const { return std::string_view(*m_text).substr(1, m_text->size() - 2); }
    // The JSON text of record i's "tag" and "server" values; "null" where there is none (the
    // record is not an object or lacks the key), as the builder reads it.
    std::string_view tag(std::size_t i) const { return place(m_places[i].tagBegin, m_places[i].tagEnd); }
    std::string_view server(std::size_t i) const { return place(m_places[i].serverBegin, m_places[i].serverEnd); }

    // The records as values again (tests, tools).
    std::vector<Outbound> records() const;

private:
    std::string_view place(std::size_t begin, std::size_t end) const
    {
        return begin == end ? std::string_view("null") : std::string_view(*m_text).substr(begin, end - begin);
    }

    std::shared_ptr<const std::string> m_text; // "[" records "]", never changed once made
    std::vector<SubParser::RecordPlaces> m_places;
};

} // namespace velto
