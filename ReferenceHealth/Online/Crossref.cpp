/*
 * Builds request addresses for the registry's works endpoint and reads its JSON answers into
 * WorkRecord values. list and work parse a body, find the message and hand each message to record,
 * which wraps readRecord so that no exception escapes. readRecord fills the bibliographic fields
 * and calls notices. notices collects Assertions from "updated-by" and "update-to" through
 * assertions and folds them into one Notice per notice with merged. The helpers in the anonymous
 * namespace pull first texts, normalized DOIs and date parts from loosely typed JSON, giving
 * nothing on any shape they do not expect.
 */
#include "ReferenceHealth/Online/Crossref.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Online/PercentEncoding.h"
#include "ReferenceHealth/Online/ServiceJSON.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::Crossref {

using QuorlatSupport::Json;
namespace SJ = ServiceJSON;

// Declared ahead so that record, defined before it, can call it; static keeps it local to this
// file.
static std::optional<WorkRecord> readRecord(const Json& message);

namespace {

// Joins the first count selectFields with commas, stopping at the array's end. A count of 15
// leaves out "score", and 16 takes all of them.
std::string joinedFields(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < selectFields.size(); ++i) {
        if (i) out += ',';
        out += selectFields[i];
    }
    return out;
}

// The first element of an array of texts.
std::optional<std::string> firstText(const Json& message, std::string_view key) {
    const Json* v = SJ::member(message, key);
    // Gives nothing when the key is missing, is not an array, is empty or starts with a
    // non-string; later elements are ignored.
    if (!v || !v->is_array() || v->empty() || !v->front().is_string()) return std::nullopt;
    return v->front().get_ref<const std::string&>();
}

// Gives nothing without a "DOI" text; otherwise passes on whatever ReferenceText::normalizeDOI
// makes of it, so the DOIs compared below are in that form.
std::optional<std::string> normalizedDOIText(const Json& object) {
    auto text = SJ::text(object, "DOI");
    if (!text) return std::nullopt;
    return ReferenceText::normalizeDOI(*text);
}

// The first inner array of a date object's "date-parts".
const Json* firstDateParts(const Json& date) {
    const Json* parts = SJ::member(date, "date-parts");
    // A missing, non-array or empty "date-parts", or one whose first element is not an array,
    // gives null.
    if (!parts || !parts->is_array() || parts->empty() || !parts->front().is_array()) return nullptr;
    return &parts->front();
}

}  // namespace

// With DOIs "a" and "b" the filter is "doi:a,doi:b", percent-encoded as a whole, rows is min(4,
// 1000) = 4, and 15 fields are selected; 600 DOIs would give rows 1000 rather than 1200.
std::string batchURL(const std::vector<std::string>& dois, std::string_view base) {
    std::string filter;
    for (std::size_t i = 0; i < dois.size(); ++i) {
        if (i) filter += ',';
        filter += "doi:" + dois[i];
    }
    const std::size_t rows = std::min<std::size_t>(2 * dois.size(), 1000);
    return std::string(trimmedBase(base)) + "/works?filter=" + percentEncoded(filter) +
           "&rows=" + std::to_string(rows) + "&select=" + joinedFields(15);
}

// Unlike batchURL, this selects all 16 fields including "score" and passes rows through as given.
std::string searchURL(std::string_view query, std::int64_t rows, std::string_view base) {
    return std::string(trimmedBase(base)) + "/works?query.bibliographic=" + percentEncoded(query) +
           "&rows=" + std::to_string(rows) + "&select=" + joinedFields(16);
}

std::string workURL(std::string_view doi, std::string_view base) {
    return std::string(trimmedBase(base)) + "/works/" + pathEncodedDOI(doi);
}

std::optional<std::int64_t> integer(const Json& value) noexcept { return SJ::integer(value); }

// Only the first number of the first date-parts array counts: [[2019, 5, 3]] gives 2019, and [[]]
// gives nothing.
std::optional<std::int64_t> year(const Json& date) {
    const Json* first = firstDateParts(date);
    if (!first || first->empty()) return std::nullopt;
    return integer(first->front());
}

std::optional<std::string> dateText(const Json& date) {
    // A "date-time" text wins over date-parts and is cut to its first 10 graphemes.
    if (auto text = SJ::text(date, "date-time")) return QuorlatSupport::graphemePrefix(*text, 10);
    const Json* first = firstDateParts(date);
    if (!first) return std::nullopt;
    std::vector<std::int64_t> parts;
    // Elements that are not integers are skipped.
    for (const Json& e : *first)
        if (auto n = integer(e)) parts.push_back(*n);
    if (parts.empty()) return std::nullopt;
    // A missing month or day becomes 1: [[2020]] gives "2020-01-01", and [[2020, 7]] gives
    // "2020-07-01".
    const std::int64_t month = parts.size() > 1 ? parts[1] : 1;
    const std::int64_t day = parts.size() > 2 ? parts[2] : 1;
    return fmt::format("{:04}-{:02}-{:02}", parts[0], month, day);
}

std::optional<Notice::Kind> noticeKind(std::string_view type) {
    // Lowercasing and turning hyphens and spaces into underscores lets "Expression-of-Concern" and
    // "expression of concern" both look up "expression_of_concern".
    std::string folded = QuorlatSupport::lowercased(type);
    for (char& c : folded)
        if (c == '-' || c == ' ') c = '_';
    using K = Notice::Kind;
    // The map is built once. Several spellings, some of them misspelled, share one kind; any other
    // type gives nothing, and assertions then drops the entry.
    static const std::map<std::string, K, std::less<>> table{
        {"retraction", K::retraction},
        {"retration", K::retraction},
        {"retracion", K::retraction},
        {"retracted", K::retraction},
        {"withdrawal", K::withdrawal},
        {"withdrawn", K::withdrawal},
        {"removal", K::removal},
        {"removed", K::removal},
        {"partial_retraction", K::partialRetraction},
        {"expression_of_concern", K::expressionOfConcern},
        {"expressionofconcern", K::expressionOfConcern},
        {"correction", K::correction},
        {"corrected", K::correction},
        {"corrected_article", K::correction},
        {"err", K::correction},
        {"erratum", K::erratum},
        {"corrigendum", K::corrigendum},
        {"addendum", K::addendum},
        {"clarification", K::clarification},
    };
    auto found = table.find(folded);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// Appends to into without clearing it. A non-array value adds nothing, and entries that are not
// objects, lack a text "type" or have an unknown type are skipped.
void assertions(const Json& entries, bool fromUpdateTo, std::string_view doi, std::vector<Assertion>& into) {
    if (!entries.is_array()) return;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        auto type = SJ::text(entry, "type");
        if (!type) continue;
        auto kind = noticeKind(*type);
        if (!kind) continue;
        Assertion a;
        a.kind = *kind;
        a.noticeDOI = normalizedDOIText(entry);
        // An update-to entry counts only when the work announces a change
        // to itself; one pointing elsewhere makes the work a notice.
        if (fromUpdateTo && (!a.noticeDOI || *a.noticeDOI != doi)) continue;
        // A text record-id is kept without control characters, and a numeric one becomes its
        // decimal text, so 123 and "123" fall into the same merge group.
        if (auto id = SJ::text(entry, "record-id"))
            a.recordID = SJ::withoutControls(*id);
        else if (const Json* v = SJ::member(entry, "record-id"))
            if (auto n = integer(*v)) a.recordID = std::to_string(*n);
        if (auto label = SJ::text(entry, "label")) a.label = SJ::withoutControls(*label);
        // The "updated" date becomes text through dateText, which merged compares as strings to
        // pick the earliest.
        if (const Json* updated = SJ::member(entry, "updated")) a.date = dateText(*updated);
        if (auto source = SJ::text(entry, "source")) a.source = SJ::withoutControls(*source);
        into.push_back(std::move(a));
    }
}

// Groups assertions by notice DOI, else by "record:" plus the record ID, else by "record:" plus
// the kind's raw value. Groups keep the order in which each key first appears, and each group
// becomes one Notice.
std::vector<Notice> merged(const std::vector<Assertion>& list) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Assertion*>> groups;
    for (const Assertion& a : list) {
        std::string key = a.noticeDOI  ? *a.noticeDOI
                          : a.recordID ? "record:" + *a.recordID
                                       : "record:" + std::string(QuorlatSupport::rawValue(a.kind));
        auto [at, inserted] = groups.try_emplace(key);
        if (inserted) order.push_back(key);
        at->second.push_back(&a);
    }
    std::vector<Notice> out;
    out.reserve(order.size());
    auto addOnce = [](auto& values, const auto& value) {
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    };
    for (const std::string& key : order) {
        const auto& group = groups[key];
        std::vector<Notice::Kind> kinds;
        for (const Assertion* a : group) addOnce(kinds, a->kind);
        Notice n;
        // The kind defaults to that of the group's last assertion. When the group holds more than
        // one kind, the last assertion whose source is "retraction-watch" decides instead, if
        // there is one.
        n.kind = group.back()->kind;
        if (kinds.size() > 1) {
            for (auto it = group.rbegin(); it != group.rend(); ++it)
                if ((*it)->source && *(*it)->source == "retraction-watch") {
                    n.kind = (*it)->kind;
                    break;
                }
        }
        // The label comes from the last assertion of the chosen kind; that kind was taken from the
        // group, so such an assertion exists.
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            if ((*it)->kind == n.kind) {
                n.label = (*it)->label;
                break;
            }
        for (const Assertion* a : group)
            if (a->date && (!n.date || *a->date < *n.date)) n.date = a->date;
        // The first assertion's noticeDOI stands for the group; groups keyed by record ID or kind
        // have none.
        n.noticeDOI = group.front()->noticeDOI;
        for (const Assertion* a : group) {
            if (a->source) addOnce(n.sources, *a->source);
            if (a->recordID) addOnce(n.recordIDs, *a->recordID);
        }
        // otherKinds lists the group's other distinct kinds in first-seen order.
        for (Notice::Kind k : kinds)
            if (k != n.kind) n.otherKinds.push_back(k);
        out.push_back(std::move(n));
    }
    return out;
}

std::vector<Notice> notices(const Json& message, std::string_view doi) {
    std::vector<Assertion> all;
    // "updated-by" entries are read first, so within a merged group they come before "update-to"
    // entries with the same key.
    if (const Json* v = SJ::member(message, "updated-by")) assertions(*v, false, doi, all);
    if (const Json* v = SJ::member(message, "update-to")) assertions(*v, true, doi, all);
    return merged(all);
}

// Any exception that malformed input raises while reading becomes nothing.
std::optional<WorkRecord> record(const Json& message) {
    // Nothing a service sends may escape as an exception.
    try {
        return readRecord(message);
    } catch (...) {
        return std::nullopt;
    }
}

static std::optional<WorkRecord> readRecord(const Json& message) {
    // Without an object and a usable DOI there is no record.
    if (!message.is_object()) return std::nullopt;
    auto doi = normalizedDOIText(message);
    if (!doi) return std::nullopt;
    WorkRecord r;
    r.source = RecordSource::crossref;
    r.doi = doi;
    if (auto t = firstText(message, "title")) r.title = SJ::plainText(*t);
    if (auto t = firstText(message, "subtitle")) r.subtitle = SJ::plainText(*t);
    if (const Json* authors = SJ::member(message, "author"); authors && authors->is_array()) {
        for (const Json& a : *authors) {
            // An author with "family" becomes "Family, Given", or just "Family" when "given" is
            // missing or empty. Otherwise a "name" text is taken, and authors with neither are
            // skipped.
            if (auto family = SJ::text(a, "family")) {
                std::string name = *family;
                if (auto given = SJ::text(a, "given"); given && !given->empty()) name += ", " + *given;
                r.authors.push_back(SJ::withoutControls(name));
            } else if (auto name = SJ::text(a, "name")) {
                r.authors.push_back(SJ::withoutControls(*name));
            }
        }
    }
    // years collects the distinct first years of these four dates in this order. With issued 2020
    // and published-online 2019, years is [2020, 2019] and year is 2020, since "issued" is
    // preferred and the first of years is only the fallback.
    for (const char* key : {"issued", "published", "published-print", "published-online"}) {
        const Json* date = SJ::member(message, key);
        if (!date) continue;
        if (auto y = year(*date); y && std::find(r.years.begin(), r.years.end(), *y) == r.years.end())
            r.years.push_back(*y);
    }
    if (const Json* issued = SJ::member(message, "issued")) r.year = year(*issued);
    if (!r.year && !r.years.empty()) r.year = r.years.front();
    if (auto j = firstText(message, "container-title")) r.journal = SJ::plainText(*j);
    if (const Json* shorts = SJ::member(message, "short-container-title"); shorts && shorts->is_array())
        for (const Json& s : *shorts)
            if (s.is_string()) r.journalAbbreviations.push_back(SJ::plainText(s.get_ref<const std::string&>()));
    if (auto t = SJ::text(message, "type")) r.type = SJ::withoutControls(*t);
    if (auto v = SJ::text(message, "volume")) r.volume = SJ::withoutControls(*v);
    if (auto p = SJ::text(message, "page")) r.pages = SJ::withoutControls(*p);
    r.notices = notices(message, *doi);
    // "update-to" targets other than the work's own DOI are sorted and deduplicated into
    // noticeFor. noticeFor stays unset when no such target remains.
    if (const Json* updates = SJ::member(message, "update-to"); updates && updates->is_array()) {
        std::vector<std::string> targets;
        for (const Json& u : *updates) {
            auto target = normalizedDOIText(u);
            if (target && *target != *doi) targets.push_back(*target);
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        if (!targets.empty()) r.noticeFor = std::move(targets);
    }
    return r;
}

// Parses with tryParseJson; a body that is not JSON gives nothing, and the catch turns any
// exception into nothing as well.
std::optional<std::vector<WorkRecord>> list(std::string_view body) {
    try {
        auto json = QuorlatSupport::tryParseJson(body);
        if (!json) return std::nullopt;
        const Json* message = SJ::member(*json, "message");
        if (!message || !message->is_object()) return std::nullopt;
        const Json* items = SJ::member(*message, "items");
        if (!items || !items->is_array()) return std::nullopt;
        std::vector<WorkRecord> out;
        // A single item that is not an object rejects the whole answer, while object items without
        // a usable DOI are only skipped.
        for (const Json& item : *items)
            if (!item.is_object()) return std::nullopt;
        for (const Json& item : *items)
            if (auto r = record(item)) out.push_back(std::move(*r));
        // Items of which not one reads are no answer, not "nothing found".
        if (!items->empty() && out.empty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<WorkRecord> work(std::string_view body) {
    try {
        auto json = QuorlatSupport::tryParseJson(body);
        if (!json) return std::nullopt;
        const Json* message = SJ::member(*json, "message");
        // No object check here, since record rejects a message that is not an object.
        if (!message) return std::nullopt;
        return record(*message);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace ReferenceHealth::Crossref
