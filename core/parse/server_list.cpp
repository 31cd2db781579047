#include "server_list.h"

#include "json_text.h"
#include "large_pages.h"

#include <algorithm>

namespace velto {

ServerList::ServerList(const std::vector<Outbound> &records)
{
    std::string text = "[";
    m_places.reserve(records.size());
    for (const Outbound &record : records) {
        if (!m_places.empty())
            text += ',';
        SubParser::RecordPlaces places;
        if (!record.is_object()) {
            appendCompactJson(text, record);
            m_places.push_back(places);
            continue;
        }
        // an object written member by member, as appendCompactJson would, to see where the two
        // values go
        text += '{';
        bool first = true;
        for (const auto &[key, value] : record.get_ref<const Outbound::object_t &>()) {
            if (!first)
                text += ',';
            first = false;
            appendJsonString(text, key);
            text += ':';
            const std::size_t begin = text.size();
            appendCompactJson(text, value);
            if (key == "tag") {
                places.tagBegin = begin;
                places.tagEnd = text.size();
            } else if (key == "server") {
                places.serverBegin = begin;
                places.serverEnd = text.size();
            }
        }
        text += '}';
        m_places.push_back(places);
    }
    text += ']';
    m_text = std::make_shared<const std::string>(std::move(text));
}

ServerList ServerList::fromBody(std::string_view body)
{
    ServerList list;
    // Room for the whole text at once: growing a text of megabytes copies it and touches fresh
    // pages at every step. Records take about 0.9 times the Base64 body and 1.2 times a plain one;
    // room never written costs nothing. Its pages are first touched here, in large pages where
    // the system gives them (for 15,000 links that took a connect's first list from 1,485 page
    // faults to 181-510, those of the block's part before its first large page).
    std::string text;
    text.reserve(body.size() + body.size() / 2 + 2);
    preferLargePages(text.data(), text.capacity());
    text += '[';
    // a link takes a hundred bytes and more; the list's places grown by doubling were a tenth of
    // a connect's fresh pages
    list.m_places.reserve(std::min(body.size() / 64 + 1, SubParser::kMaxServers));
    SubParser::writeBody(body, text, list.m_places);
    text += ']';
    list.m_text = std::make_shared<const std::string>(std::move(text));
    return list;
}

std::vector<Outbound> ServerList::records() const
{
    return Outbound::parse(*m_text).get<std::vector<Outbound>>();
}

} // namespace velto
