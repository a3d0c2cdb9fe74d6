// The citation payloads reference managers write into Word documents:
// Zotero's and Mendeley's field instructions ("ADDIN ZOTERO_ITEM
// CSL_CITATION {json}"), Mendeley's content-control tags (base64 of the same
// JSON), and the CSL citation JSON itself. Nothing here throws: a payload
// that cannot be understood is no citation, and a member that is missing or
// of the wrong JSON type is a missing value.

#include <cmath>
#include <cstdint>
#include <limits>

#include <unicode/utf8.h>

#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Records/DOI.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Base64.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using QuorlatSupport::Json;

// White space and line breaks trimmed from both ends.
std::string_view trimmed(std::string_view s) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
    std::int32_t start = 0, end = static_cast<std::int32_t>(s.size());
    // Steps over whole scalars with ICU's UTF-8 macros. A malformed sequence yields c < 0 and
    // stops the trimming, so invalid bytes at either end are kept.
    while (start < end) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(b, next, end, c);
        if (c < 0 || !QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c))) break;
        start = next;
    }
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(b, start, previous, c);
        if (c < 0 || !QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Returns nullptr for a non-object or an absent key, so callers can pass any value without first
// checking its type.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only string values count: a number under the key gives nullopt.
std::optional<std::string> text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A JSON array whose elements all satisfy `test`.
template <typename Test>
bool arrayOf(const Json* v, Test test) {
    // An empty array passes, so callers that need an element test emptiness themselves.
    if (!v || !v->is_array()) return false;
    for (const Json& e : *v)
        if (!test(e)) return false;
    return true;
}

bool isText(const Json& v) { return v.is_string(); }

std::optional<std::int64_t> integerOf(const Json& v) {
    // Unsigned values above the int64 maximum give nullopt, and so do floats and every non-number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// A whole decimal integer with an optional sign, and nothing else.
std::optional<std::int64_t> wholeInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Refuses before multiplying if magnitude*10+9 could pass 2^64−1. Any value refused here
        // already exceeds the int64 range checked below.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // "-9223372036854775808" has magnitude largest+1, which cannot be negated as an int64, so
        // it maps directly to the minimum.
        if (magnitude > largest + 1) return std::nullopt;
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> yearOf(const Json& itemData) {
    const Json* issued = member(itemData, "issued");
    if (!issued || !issued->is_object()) return std::nullopt;
    const Json* parts = member(*issued, "date-parts");
    // Uses the first element of the first date part, so {"date-parts":[[2019,5]]} gives 2019.
    if (arrayOf(parts, [](const Json& e) { return e.is_array(); }) && !parts->empty() && !(*parts)[0].empty()) {
        const Json& first = (*parts)[0][0];
        if (first.is_number_integer()) return integerOf(first);
        if (first.is_string()) return wholeInteger(first.get<std::string>());
        // A float is truncated toward zero, so 2019.9 gives 2019 and -0.5 gives 0.
        if (first.is_number_float()) {
            const double d = first.get<double>();
            // Within the signed 64-bit range: [-2^63, 2^63).
            if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return static_cast<std::int64_t>(std::trunc(d));
        }
        // A usable date-parts whose first element is of any other type gives no year, and "raw" is
        // not consulted.
        return std::nullopt;
    }
    // "raw" is used only when date-parts is missing or is not a non-empty array of arrays with a
    // non-empty first part. Only the prefix that graphemePrefix yields for 4 is parsed, and it
    // must be a whole integer.
    if (const auto raw = text(*issued, "raw")) return wholeInteger(QuorlatSupport::graphemePrefix(*raw, 4));
    return std::nullopt;
}

std::vector<std::string> authorsOf(const Json& itemData) {
    std::vector<std::string> out;
    const Json* list = member(itemData, "author");
    if (!list || !list->is_array()) return out;
    for (const Json& a : *list) {
        if (const auto family = text(a, "family")) {
            const auto given = text(a, "given");
            // {"family":"Curie","given":"Marie"} gives "Curie, Marie". Without "family", "literal"
            // is used. An entry with neither is skipped, so the result can be shorter than the
            // list.
            out.push_back(given ? *family + ", " + *given : *family);
        } else if (const auto literal = text(a, "literal")) {
            out.push_back(*literal);
        }
    }
    return out;
}

// Text, or an integer written in decimal.
std::optional<std::string> textOrInteger(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // Floats, booleans and integers outside the int64 range give nullopt. The integer 12 gives
    // "12".
    if (const auto n = v->is_number_integer() ? integerOf(*v) : std::nullopt) return std::to_string(*n);
    return std::nullopt;
}

std::optional<std::string> journalOf(const Json& itemData) {
    const Json* v = member(itemData, "container-title");
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // Takes the first title of an array made only of strings. An empty or mixed array gives
    // nullopt.
    if (arrayOf(v, isText) && !v->empty()) return (*v)[0].get<std::string>();
    return std::nullopt;
}

// Key rule 1: the item's first URI, from "uris" or else "uri".
std::optional<std::string> keyFromURI(const Json& item) {
    const Json* uris = member(item, "uris");
    // An empty "uris" array still passes this test, so "uri" is not tried and no key results.
    if (!arrayOf(uris, isText)) uris = member(item, "uri");
    if (!arrayOf(uris, isText) || uris->empty()) return std::nullopt;
    const std::string uri = (*uris)[0].get<std::string>();
    if (uri.find(DocxReader::zoteroItemDomain) != std::string::npos) {
        // Drops trailing slashes and takes the last path segment, so ".../items/ABCD1234/" gives
        // "ABCD1234". A URI made only of slashes gives nullopt.
        const std::size_t end = uri.find_last_not_of('/');
        if (end == std::string::npos) return std::nullopt;
        const std::size_t slash = uri.rfind('/', end);
        return uri.substr(slash == std::string::npos ? 0 : slash + 1,
                          end - (slash == std::string::npos ? 0 : slash + 1) + 1);
    }
    const std::size_t uuid = uri.find("uuid=");
    // Needs at least one character after "uuid=" and takes the whole rest of the URI.
    if (uuid != std::string::npos && uuid + 5 < uri.size()) return uri.substr(uuid + 5);
    return std::nullopt;
}

CitedWork workOf(const Json& item, std::size_t position) {
    static const Json empty = Json::object();
    const Json* data = member(item, "itemData");
    // A missing or non-object itemData leaves every bibliographic field empty, but the key and
    // locator are still read from the item itself.
    const Json& itemData = data && data->is_object() ? *data : empty;

    Reference reference;
    if (const auto doi = text(itemData, "DOI")) reference.doi = DOI::normalize(*doi);
    reference.title = text(itemData, "title");
    reference.authors = authorsOf(itemData);
    reference.year = yearOf(itemData);
    reference.journal = journalOf(itemData);
    reference.volume = textOrInteger(itemData, "volume");
    reference.pages = textOrInteger(itemData, "page");

    // Key order: URI key, then a usable "id", then DOI, then folded title, then position. Only the
    // first two set libraryID.
    std::optional<std::string> key = keyFromURI(item);
    if (!key) {
        const auto id = text(item, "id");
        // Ids starting with "ITEM-" are passed over and fall through to the later rules.
        if (id && !id->empty() && !id->starts_with("ITEM-")) key = id;
    }
    if (key) {
        reference.libraryID = key;
    } else if (reference.doi) {
        key = "doi:" + *reference.doi;
    } else if (reference.title && !reference.title->empty()) {
        key = "title:" + Tokenizer::fold(*reference.title);
    } else {
        // The position is 1-based, as supplied by citedWorksFromCSLJSON.
        key = "item-" + std::to_string(position);
    }
    reference.key = *key;

    CitedWork work;
    work.key = *key;
    if (auto locator = text(item, "locator")) {
        const auto label = text(item, "label");
        // Label "chapter" with locator "3" gives "chapter 3". Label "page", or no label, gives
        // just "3".
        work.locator = label && *label != "page" ? *label + " " + *locator : std::move(*locator);
    }
    work.embedded = std::move(reference);
    return work;
}

}  // namespace

std::optional<std::vector<CitedWork>> DocxReader::citedWorksFromInstruction(std::string_view instruction) {
    const std::string_view s = trimmed(instruction);
    // Requires "ADDIN" at the start, while "CSL_CITATION" may appear anywhere in the trimmed text.
    if (!s.starts_with("ADDIN") || s.find("CSL_CITATION") == std::string_view::npos) return std::nullopt;
    const std::size_t brace = s.find('{');
    if (brace == std::string_view::npos) return std::nullopt;
    // Everything from the first '{' to the end of the trimmed text is handed on as the JSON.
    return citedWorksFromCSLJSON(s.substr(brace));
}

std::optional<std::vector<CitedWork>> DocxReader::citedWorksFromTag(std::string_view tag) {
    if (!tag.starts_with(mendeleyTagPrefix)) return std::nullopt;
    std::string rest(tag.substr(mendeleyTagPrefix.size()));
    while (rest.size() % 4 != 0) rest.push_back('=');
    const auto decoded = QuorlatSupport::base64Decoded(rest);
    // The decoded bytes must be valid UTF-8 before they are treated as JSON text.
    if (!decoded || !QuorlatSupport::isValidUTF8(*decoded)) return std::nullopt;
    return citedWorksFromCSLJSON(*decoded);
}

std::optional<std::vector<CitedWork>> DocxReader::citedWorksFromCSLJSON(std::string_view json) {
    if (!QuorlatSupport::isValidUTF8(json)) return std::nullopt;
    const std::optional<Json> parsed = QuorlatSupport::tryParseJson(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json* items = member(*parsed, "citationItems");
    // A single non-object element rejects the whole citation.
    if (!arrayOf(items, [](const Json& e) { return e.is_object(); })) return std::nullopt;
    std::vector<CitedWork> works;
    // works.size() + 1 gives each item its 1-based position for the fallback "item-" key.
    for (const Json& item : *items) works.push_back(workOf(item, works.size() + 1));
    // An empty citationItems array yields nullopt, so a returned list holds at least one work.
    if (works.empty()) return std::nullopt;
    return works;
}

}  // namespace CheckCore
