/*
 * Merges bibliography entries and the family libraries' papers into one list of references and
 * answers lookups of cited works against it. add matches an incoming reference to an existing
 * entry by DOI, then key, then library id, fills only that entry's missing fields and unions its
 * notices; without a match it appends a new entry. Each entry is reachable through several maps
 * (key, lowercased key, DOI, library id, title key), where the first position entered for a text
 * keeps it. Highlights from library papers are stored as paragraphs under the surviving entry's
 * key.
 */
#include "CheckCore/Checker/LibraryIndex.h"

#include <algorithm>

#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/DOI.h"
#include "CheckCore/Text/Tokenizer.h"

namespace CheckCore {

namespace {

template <typename Map>
std::optional<std::int64_t> find(const Map& map, const std::string& text) {
    auto it = map.find(text);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Enters a lookup text only when it is not taken yet.
template <typename Map>
void enter(Map& map, const std::string& text, std::int64_t position) {
    map.try_emplace(text, position);
}

// Both notice lists without repeats, in ascending text order (code points
// of the composed texts).
std::vector<std::string> mergedNotices(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // The stable sort keeps equal composed forms in input order, so after unique the spelling that
    // survives is the one from a, or the first within one list.
    std::vector<std::pair<std::string, std::string>> keyed;  // composed form, text
    for (const auto* list : {&a, &b})
        for (const std::string& n : *list) keyed.emplace_back(QuorlatSupport::nfc(n), n);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    keyed.erase(
        std::unique(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
        keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

}  // namespace

// Tokenizer words of the BibTeX plain text joined by single spaces; a title without words gives an
// empty key.
std::string LibraryIndex::titleKey(std::string_view title) {
    std::string key;
    for (const std::string& token : Tokenizer::words(BibTeXReader::plainText(title))) {
        if (!key.empty()) key += ' ';
        key += token;
    }
    return key;
}

void LibraryIndex::registerAt(std::int64_t p, const Reference& r) {
    enter(byKey, r.key, p);
    enter(byLowerKey, QuorlatSupport::lowercased(r.key), p);
    if (r.doi) enter(byDOI, *r.doi, p);
    if (r.libraryID) enter(byLibraryID, *r.libraryID, p);
    if (r.title) {
        std::string key = titleKey(*r.title);
        // Empty title keys are never entered, so wordless titles cannot match one another.
        if (!key.empty()) enter(byTitle, key, p);
    }
}

std::int64_t LibraryIndex::add(const Reference& r) {
    std::optional<std::int64_t> found;
    // Only DOI, exact key and library id decide a merge; title and lowercased key are used for
    // lookups alone.
    if (r.doi) found = find(byDOI, *r.doi);
    if (!found) found = find(byKey, r.key);
    if (!found && r.libraryID) found = find(byLibraryID, *r.libraryID);

    if (!found) {
        const auto p = static_cast<std::int64_t>(references.size());
        references.push_back(r);
        registerAt(p, r);
        return p;
    }

    const std::int64_t p = *found;
    Reference& merged = references[static_cast<std::size_t>(p)];
    // The existing entry's values win; the incoming reference only fills gaps.
    if (!merged.doi) merged.doi = r.doi;
    if (!merged.title) merged.title = r.title;
    if (!merged.file) merged.file = r.file;
    if (!merged.libraryID) merged.libraryID = r.libraryID;
    if (!merged.familyRef) merged.familyRef = r.familyRef;
    if (merged.authors.empty()) merged.authors = r.authors;
    if (!merged.year) merged.year = r.year;
    merged.notices = mergedNotices(merged.notices, r.notices);
    // Registering again enters any DOI, library id or title that the merge just added.
    registerAt(p, merged);
    // The new reference's key becomes another name of the entry.
    enter(byKey, r.key, p);
    enter(byLowerKey, QuorlatSupport::lowercased(r.key), p);
    return p;
}

LibraryIndex::LibraryIndex(const std::vector<Reference>& bibliography,
                           const std::vector<FamilyCatalog::Library>& libraries) {
    // Bibliography entries are added first, so they survive merges and their keys name the merged
    // entries.
    for (const Reference& r : bibliography) add(r);
    for (const FamilyCatalog::Library& library : libraries) {
        for (const FamilyCatalog::Paper& paper : library.papers) {
            const std::int64_t p = add(paper.reference(library.edition));
            if (paper.highlights.empty()) continue;
            // Highlights go under the surviving entry's key, which may be a
            // bibliography key.
            const std::string& key = references[static_cast<std::size_t>(p)].key;
            auto& list = highlights[key];
            std::int64_t index = 0;
            for (const FamilyCatalog::Highlight& h : paper.highlights) {
                Paragraph paragraph;
                // Highlights get paragraph indexes -1, -2, and so on, in the order they are
                // listed.
                paragraph.index = --index;
                paragraph.page = h.page;
                paragraph.kind = Paragraph::Kind::highlight;
                paragraph.text = h.text;
                paragraph.section = h.comment;
                list.push_back(std::move(paragraph));
            }
        }
    }
}

std::optional<Reference> LibraryIndex::reference(const CitedWork& work) const {
    auto at = [&](std::int64_t p) { return references[static_cast<std::size_t>(p)]; };
    // Plain keys are tried exactly, then lowercased, then as a DOI normalized from the key text;
    // an unmatched key yields nullopt.
    if (!work.embedded) {
        if (auto p = find(byKey, work.key)) return at(*p);
        if (auto p = find(byLowerKey, QuorlatSupport::lowercased(work.key))) return at(*p);
        if (auto doi = DOI::normalize(work.key))
            if (auto p = find(byDOI, *doi)) return at(*p);
        return std::nullopt;
    }
    // An embedded reference is looked up by DOI, library id, then title key, and an unmatched one
    // is returned as it is, so embedded works never come back empty.
    const Reference& embedded = *work.embedded;
    if (embedded.doi)
        if (auto p = find(byDOI, *embedded.doi)) return at(*p);
    if (embedded.libraryID)
        if (auto p = find(byLibraryID, *embedded.libraryID)) return at(*p);
    if (embedded.title) {
        const std::string key = titleKey(*embedded.title);
        if (!key.empty())
            if (auto p = find(byTitle, key)) return at(*p);
    }
    return embedded;
}

const std::vector<Paragraph>& LibraryIndex::highlightsOf(const std::string& key) const {
    // A static empty list lets unknown keys return a reference that outlives the call.
    static const std::vector<Paragraph> none;
    auto it = highlights.find(key);
    return it == highlights.end() ? none : it->second;
}

}  // namespace CheckCore
