#include "ReferenceHealth/Online/OpenAlex.h"

#include <algorithm>

#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Online/OpenAlexJSON.h"
#include "ReferenceHealth/Online/PercentEncoding.h"
#include "ReferenceHealth/Online/ServiceJSON.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::OpenAlex {

using QuorlatSupport::Json;
namespace SJ = ServiceJSON;

static std::optional<Suggestion> readSuggestion(const Json& result);
static std::optional<WorkRecord> readRecord(const Json& work);

namespace {

std::string joinedFields() {
    std::string out;
    for (std::size_t i = 0; i < selectFields.size(); ++i) {
        if (i) out += ',';
        out += selectFields[i];
    }
    return out;
}

std::string keyPart(const std::optional<std::string>& apiKey) {
    return apiKey ? "&api_key=" + percentEncoded(*apiKey) : std::string();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The array `key` of a parsed body when every element is an object.
const Json* objectArray(const Json& body, std::string_view key) {
    const Json* items = SJ::member(body, key);
    if (!items || !items->is_array()) return nullptr;
    for (const Json& item : *items)
        if (!item.is_object()) return nullptr;
    return items;
}

}  // namespace

std::string listURL(const std::vector<std::string>& dois, const std::optional<std::string>& apiKey,
                    std::string_view base) {
    std::string filter = "doi:";
    for (std::size_t i = 0; i < dois.size(); ++i) {
        if (i) filter += '|';
        filter += dois[i];
    }
    const std::size_t perPage = std::clamp<std::size_t>(dois.size(), 1, 200);
    return std::string(trimmedBase(base)) + "/works?filter=" + percentEncoded(filter) + "&select=" + joinedFields() +
           "&per_page=" + std::to_string(perPage) + keyPart(apiKey);
}

std::string workURL(std::string_view id, const std::optional<std::string>& apiKey, std::string_view base) {
    return std::string(trimmedBase(base)) + "/works/" + percentEncoded(id) + "?select=" + joinedFields() +
           keyPart(apiKey);
}

std::string autocompleteURL(std::string_view title, std::size_t words, const std::optional<std::string>& apiKey,
                            std::string_view base) {
    std::string query = QuorlatSupport::graphemePrefix(searchText(title, words), searchTextLimit);
    return std::string(trimmedBase(base)) + "/autocomplete/works?q=" + percentEncoded(query) + keyPart(apiKey);
}

std::string searchText(std::string_view title, std::size_t words) {
    const std::string plain = ReferenceText::stripMarkup(title);
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < plain.size() && kept < words;) {
        while (i < plain.size() && isBlank(plain[i])) ++i;
        std::size_t start = i;
        while (i < plain.size() && !isBlank(plain[i])) ++i;
        if (i == start) break;
        if (!out.empty()) out += ' ';
        out.append(plain, start, i - start);
        ++kept;
    }
    auto trimmable = [](char c) { return c == ' ' || c == ',' || c == '.' || c == ';' || c == ':'; };
    std::size_t begin = 0;
    std::size_t end = out.size();
    while (begin < end && trimmable(out[begin])) ++begin;
    while (end > begin && trimmable(out[end - 1])) --end;
    return out.substr(begin, end - begin);
}

std::optional<std::string> workID(std::string_view id) {
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= id.size()) {
        std::size_t slash = id.find('/', start);
        std::string_view piece =
            id.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) last = std::string(piece);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return last;
}

std::optional<WorkRecord> record(const Json& work) {
    // Nothing a service sends may escape as an exception.
    try {
        return readRecord(work);
    } catch (...) {
        return std::nullopt;
    }
}

static std::optional<WorkRecord> readRecord(const Json& work) {
    if (!work.is_object()) return std::nullopt;
    auto idText = SJ::text(work, "id");
    if (!idText) return std::nullopt;
    auto id = workID(*idText);
    if (!id) return std::nullopt;
    WorkRecord r;
    r.source = RecordSource::openAlex;
    r.openAlexID = SJ::withoutControls(*id);
    if (const Json* authorships = SJ::member(work, "authorships"); authorships && authorships->is_array()) {
        for (const Json& a : *authorships) {
            std::optional<std::string> name;
            if (const Json* author = SJ::member(a, "author")) name = SJ::text(*author, "display_name");
            if (!name) name = SJ::text(a, "raw_author_name");
            if (name) r.authors.push_back(SJ::withoutControls(*name));
        }
    }
    if (const Json* y = SJ::member(work, "publication_year")) r.year = SJ::integer(*y);
    if (r.year) r.years.push_back(*r.year);
    if (const Json* location = SJ::member(work, "primary_location"))
        if (const Json* source = SJ::member(*location, "source"))
            if (auto name = SJ::text(*source, "display_name")) r.journal = SJ::plainText(*name);
    if (auto doi = SJ::text(work, "doi")) r.doi = ReferenceText::normalizeDOI(*doi);
    if (auto title = SJ::text(work, "title")) r.title = SJ::plainText(*title);
    if (auto type = SJ::text(work, "type")) r.type = SJ::withoutControls(*type);
    if (const Json* retracted = SJ::member(work, "is_retracted"); retracted && retracted->is_boolean())
        r.openAlexRetracted = retracted->get<bool>();
    return r;
}

std::optional<std::vector<WorkRecord>> list(std::string_view body) {
    try {
        auto json = QuorlatSupport::tryParseJson(body);
        if (!json) return std::nullopt;
        const Json* results = objectArray(*json, "results");
        if (!results) return std::nullopt;
        std::vector<WorkRecord> out;
        for (const Json& item : *results)
            if (auto r = record(item)) out.push_back(std::move(*r));
        // Results of which not one reads are no answer, not "nothing found".
        if (!results->empty() && out.empty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<WorkRecord> work(std::string_view body) {
    try {
        auto json = QuorlatSupport::tryParseJson(body);
        if (!json) return std::nullopt;
        return record(*json);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Suggestion> suggestion(const Json& result) {
    // Nothing a service sends may escape as an exception.
    try {
        return readSuggestion(result);
    } catch (...) {
        return std::nullopt;
    }
}

static std::optional<Suggestion> readSuggestion(const Json& result) {
    if (!result.is_object()) return std::nullopt;
    auto idText = SJ::text(result, "id");
    auto name = SJ::text(result, "display_name");
    if (!idText || !name) return std::nullopt;
    auto id = workID(*idText);
    if (!id) return std::nullopt;
    Suggestion s;
    s.id = SJ::withoutControls(*id);
    s.title = SJ::plainText(*name);
    if (auto hint = SJ::text(result, "hint")) s.hint = SJ::withoutControls(*hint);
    if (auto doi = SJ::text(result, "external_id")) s.doi = ReferenceText::normalizeDOI(*doi);
    return s;
}

std::optional<std::vector<Suggestion>> suggestions(std::string_view body) {
    try {
        auto json = QuorlatSupport::tryParseJson(body);
        if (!json) return std::nullopt;
        const Json* results = objectArray(*json, "results");
        if (!results) return std::nullopt;
        std::vector<Suggestion> out;
        for (const Json& item : *results)
            if (auto s = suggestion(item)) out.push_back(std::move(*s));
        if (!results->empty() && out.empty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace ReferenceHealth::OpenAlex
