#include "json_reader.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace velto {

namespace {

using Json = nlohmann::ordered_json;

// An object's members are gathered here while it is read and moved into the ordered map at its
// end. The map's own storage holds `const` keys, so growing it would copy every value deeply.
struct OpenObject {
    std::vector<std::pair<std::string, Json>> members;
    // Built once an object has this many keys: a repeated key is then found without a scan.
    static constexpr std::size_t kIndexFrom = 16;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    std::size_t pending = 0; // the member that the next value goes to

    std::size_t slotFor(const std::string &key)
    {
        if (index) {
            const auto found = index->find(key);
            if (found != index->end())
                return found->second;
        } else {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key)
                    return i;
            }
        }
        const std::size_t slot = members.size();
        if (index)
            index->emplace(key, slot);
        members.emplace_back(key, Json()); // copied: see Builder::string
        if (!index && members.size() >= kIndexFrom) {
            index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            index->reserve(members.size() * 2);
            for (std::size_t i = 0; i < members.size(); ++i)
                index->emplace(members[i].first, i);
        }
        return slot;
    }
};

// Builds the document from the parser's events without recursion, so that deep nesting costs
// memory in proportion to the input and never the stack.
class Builder {
public:
    Builder(const std::vector<std::string> *keys) : m_keys(keys) {}

    Json take() { return std::move(m_root); }

    bool null() { return scalar([] { return Json(nullptr); }); }
    bool boolean(bool value) { return scalar([value] { return Json(value); }); }
    bool number_integer(Json::number_integer_t value) { return scalar([value] { return Json(value); }); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar([value] { return Json(value); }); }
    bool number_float(Json::number_float_t value, const std::string &) { return scalar([value] { return Json(value); }); }
    // Copied, not moved: the text is the lexer's buffer, which would otherwise grow again from
    // nothing for the next string, step by step.
    bool string(std::string &value) { return scalar([&value] { return Json(value); }); }
    bool binary(Json::binary_t &value) { return scalar([&value] { return Json::binary(std::move(value)); }); }

    bool start_object(std::size_t)
    {
        if (m_skipping) {
            ++m_skipDepth;
            return true;
        }
        m_open.push_back(place(Json(Json::value_t::object)));
        m_objects.emplace_back();
        return true;
    }

    bool key(std::string &name)
    {
        if (m_skipping)
            return true;
        if (m_keys && m_open.size() == 1
            && std::find(m_keys->begin(), m_keys->end(), name) == m_keys->end()) {
            m_skipping = true;
            m_skipDepth = 0;
            return true;
        }
        OpenObject &object = m_objects.back();
        object.pending = object.slotFor(name);
        return true;
    }

    bool end_object()
    {
        if (m_skipping)
            return leaveSkipped();
        OpenObject object = std::move(m_objects.back());
        m_objects.pop_back();
        Json *node = m_open.back();
        m_open.pop_back();
        auto &map = node->get_ref<Json::object_t &>();
        map.reserve(object.members.size());
        for (auto &member : object.members)
            map.emplace_back(std::move(member.first), std::move(member.second));
        return true;
    }

    bool start_array(std::size_t)
    {
        if (m_skipping) {
            ++m_skipDepth;
            return true;
        }
        m_open.push_back(place(Json(Json::value_t::array)));
        return true;
    }

    bool end_array()
    {
        if (m_skipping)
            return leaveSkipped();
        m_open.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // `make` gives the value; a value that is skipped is never made.
    template <typename Make>
    bool scalar(Make &&make)
    {
        if (m_skipping) {
            if (m_skipDepth == 0)
                m_skipping = false;
            return true;
        }
        place(make());
        return true;
    }

    bool leaveSkipped()
    {
        if (--m_skipDepth == 0)
            m_skipping = false;
        return true;
    }

    // Puts a value where the innermost open container wants it; the place stays put until that
    // container takes its next value.
    Json *place(Json &&value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json *container = m_open.back();
        if (container->is_array()) {
            auto &items = container->get_ref<Json::array_t &>();
            items.push_back(std::move(value));
            return &items.back();
        }
        OpenObject &object = m_objects.back();
        Json &slot = object.members[object.pending].second;
        slot = std::move(value);
        return &slot;
    }

    const std::vector<std::string> *m_keys;
    Json m_root;
    std::vector<Json *> m_open;         // open containers, innermost last
    std::vector<OpenObject> m_objects;  // one for each open object, innermost last
    bool m_skipping = false;            // inside the value of a top-level key that is not kept
    int m_skipDepth = 0;
};

} // namespace

JsonReader::JsonReader(std::initializer_list<std::string_view> topLevelKeys) : m_filter(true)
{
    for (const std::string_view key : topLevelKeys)
        m_keys.emplace_back(key);
}

std::optional<nlohmann::ordered_json> JsonReader::read(std::string_view text) const
{
    Builder builder(m_filter ? &m_keys : nullptr);
    if (!Json::sax_parse(text.data(), text.data() + text.size(), &builder))
        return std::nullopt;
    return builder.take();
}

} // namespace velto
