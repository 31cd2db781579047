#include "server_list.h"

#include "json_text.h"

namespace velto {

ServerList::ServerList(const std::vector<Outbound> &records)
{
    m_text = "[";
    m_places.reserve(records.size());
    for (const Outbound &record : records) {
        if (!m_places.empty())
            m_text += ',';
        SubParser::RecordPlaces places;
        if (!record.is_object()) {
            appendCompactJson(m_text, record);
            m_places.push_back(places);
            continue;
        }
        // an object written member by member, as appendCompactJson would, to see where the two
        // values go
        m_text += '{';
        bool first = true;
        for (const auto &[key, value] : record.get_ref<const Outbound::object_t &>()) {
            if (!first)
                m_text += ',';
            first = false;
            appendJsonString(m_text, key);
            m_text += ':';
            const std::size_t begin = m_text.size();
            appendCompactJson(m_text, value);
            if (key == "tag") {
                places.tagBegin = begin;
                places.tagEnd = m_text.size();
            } else if (key == "server") {
                places.serverBegin = begin;
                places.serverEnd = m_text.size();
            }
        }
        m_text += '}';
        m_places.push_back(places);
    }
    m_text += ']';
}

ServerList ServerList::fromBody(std::string_view body)
{
    ServerList list;
    // Room for the whole text at once: growing a text of megabytes copies it and touches fresh
    // pages at every step. Records take about 0.9 times the Base64 body and 1.2 times a plain one;
    // room never written costs nothing.
    list.m_text.reserve(body.size() + body.size() / 2 + 2);
    list.m_text = "[";
    SubParser::writeBody(body, list.m_text,
                         [&list](const SubParser::RecordPlaces &places) { list.m_places.push_back(places); });
    list.m_text += ']';
    return list;
}

std::vector<Outbound> ServerList::records() const
{
    return Outbound::parse(m_text).get<std::vector<Outbound>>();
}

} // namespace velto
