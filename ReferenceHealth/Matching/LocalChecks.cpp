#include "ReferenceHealth/Matching/LocalChecks.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/RawReference/RawReference.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"

namespace ReferenceHealth::LocalChecks {

namespace {

using Group = std::vector<std::size_t>;

// How often each character (grapheme, canonically composed) occurs in a
// text, sorted by character.
struct CharacterCounts {
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::size_t total = 0;
};

CharacterCounts countCharacters(std::string_view text) {
    std::map<std::string, std::size_t> tally;
    std::size_t total = 0;
    for (const std::string& c : QuorlatSupport::graphemes(text)) {
        ++tally[c.size() == 1 ? c : QuorlatSupport::nfc(c)];
        ++total;
    }
    return {{tally.begin(), tally.end()}, total};
}

// True when the edit similarity of two texts with these character counts is
// certainly below `ratio`. Each edit changes the counts by at most two, so
// the Levenshtein distance is at least half their difference; the ratio,
// 1 - distance / longer length, is then at most 1 - bound / longer length.
// Only a pair this bound rules out is skipped, so the result is the same as
// comparing every pair; it spares the quadratic distance computation for
// the many pairs of unrelated references of nearly equal length.
bool cannotReachRatio(const CharacterCounts& a, const CharacterCounts& b, std::size_t longer, double ratio) {
    if (longer == 0) return false;
    std::size_t difference = 0;
    auto x = a.counts.begin(), y = b.counts.begin();
    while (x != a.counts.end() || y != b.counts.end()) {
        if (y == b.counts.end() || (x != a.counts.end() && x->first < y->first)) {
            difference += x++->second;
        } else if (x == a.counts.end() || y->first < x->first) {
            difference += y++->second;
        } else {
            difference += x->second > y->second ? x->second - y->second : y->second - x->second;
            ++x;
            ++y;
        }
    }
    const std::size_t bound = (difference + 1) / 2;
    // A margin keeps rounding at the threshold from ever skipping a pair.
    return 1.0 - static_cast<double>(bound) / static_cast<double>(longer) < ratio - 1e-9;
}

// Words joined by blanks.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The words of a field's value in comparison form, joined by blanks;
// absent for an absent or empty value.
std::optional<std::string> comparisonForm(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string out = joined(ReferenceText::words(*value));
    if (out.empty()) return std::nullopt;
    return out;
}

// An edition in comparison form: "3", "3rd", "3rd ed." and "Third edition"
// all read as 3.
std::optional<std::string> editionForm(const std::optional<std::string>& value) {
    static const std::map<std::string_view, std::string_view> ordinals{
        {"first", "1"}, {"second", "2"},  {"third", "3"},  {"fourth", "4"}, {"fifth", "5"},
        {"sixth", "6"}, {"seventh", "7"}, {"eighth", "8"}, {"ninth", "9"},  {"tenth", "10"},
    };
    if (!value) return std::nullopt;
    std::vector<std::string> words;
    for (std::string word : ReferenceText::words(*value)) {
        if (word == "edition" || word == "ed" || word == "edn") continue;
        const std::size_t digits = word.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos) {
            const std::string_view suffix = std::string_view(word).substr(digits);
            if (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") word.resize(digits);
        } else if (auto ordinal = ordinals.find(word); ordinal != ordinals.end()) {
            word = ordinal->second;
        }
        words.push_back(std::move(word));
    }
    std::string out = joined(words);
    if (out.empty()) return std::nullopt;
    return out;
}

// What tells apart two works under one title: the entries' own year,
// volume, edition and number.
struct Edition {
    std::optional<std::int64_t> year;
    std::optional<std::string> volume, edition, number;

    static Edition of(const ReferenceItem& item) {
        return {item.year, comparisonForm(item.volume), editionForm(item.edition), comparisonForm(item.number)};
    }
};

// Two entries may be the same work unless both give a field and the values
// differ: an entry that leaves a field out agrees with any value.
template <class T>
bool agrees(const std::optional<T>& a, const std::optional<T>& b) {
    return !a || !b || *a == *b;
}

bool sameWork(const Edition& a, const Edition& b) {
    return agrees(a.year, b.year) && agrees(a.volume, b.volume) && agrees(a.edition, b.edition) &&
           agrees(a.number, b.number);
}

// Groups item indexes by a text key; groups come out ordered by their first
// index because items are added in list order.
class Grouping {
public:
    void add(std::string key, std::size_t index) {
        auto [it, inserted] = slots_.try_emplace(std::move(key), groups_.size());
        if (inserted) groups_.emplace_back();
        groups_[it->second].push_back(index);
    }
    const std::vector<Group>& groups() const { return groups_; }

private:
    std::unordered_map<std::string, std::size_t> slots_;
    std::vector<Group> groups_;
};

class DuplicateSearch {
public:
    explicit DuplicateSearch(const std::vector<ReferenceItem>& items) : items_(items), reported_(items.size(), false) {
        keys_.reserve(items.size());
        dois_.reserve(items.size());
        for (const ReferenceItem& item : items) {
            keys_.push_back(QuorlatSupport::nfc(item.key));
            dois_.push_back(item.normalizedDOI());
        }
    }

    void sameDOI() {
        Grouping grouping;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (dois_[i]) grouping.add(*dois_[i], i);
        offer(grouping);
    }

    void sameTitleAndFirstAuthor() {
        Grouping grouping;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const ReferenceItem& item = items_[i];
            if (!item.isStructured()) continue;
            std::string key = ReferenceText::titleKey(*item.title);
            if (QuorlatSupport::graphemeCount(key) < 12) continue;
            key += '|';
            if (!item.authors.empty()) key += ReferenceText::surname(item.authors.front()).value_or("");
            grouping.add(std::move(key), i);
        }
        // One title names several works when the entries differ in year,
        // volume, edition or number (the volumes of a handbook, the
        // editions of a manual, yearly reports): each group is cut into the
        // entries that agree with one another. Only the members of such
        // groups need their editions.
        std::vector<Group> works;
        for (const Group& group : grouping.groups()) {
            if (group.size() < 2) continue;
            std::vector<Edition> editions;  // by position in the group
            editions.reserve(group.size());
            for (std::size_t i : group) editions.push_back(Edition::of(items_[i]));
            // Parts of the group, as positions in it.
            std::vector<Group> cut;
            for (std::size_t i = 0; i < group.size(); ++i) {
                auto fits = std::find_if(cut.begin(), cut.end(), [&](const Group& g) {
                    return std::all_of(g.begin(), g.end(),
                                       [&](std::size_t j) { return sameWork(editions[i], editions[j]); });
                });
                if (fits == cut.end())
                    cut.push_back({i});
                else
                    fits->push_back(i);
            }
            for (Group& g : cut) {
                for (std::size_t& position : g) position = group[position];
                works.push_back(std::move(g));
            }
        }
        std::stable_sort(works.begin(), works.end(),
                         [](const Group& a, const Group& b) { return a.front() < b.front(); });
        for (const Group& group : works)
            if (group.size() >= 2) accept(group);
    }

    void similarRawTexts() {
        struct Untitled {
            std::size_t index;
            std::string text;
            std::size_t length;  // in characters
            CharacterCounts counts;
        };
        std::vector<Untitled> untitled;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const ReferenceItem& item = items_[i];
            if (item.isStructured()) continue;
            const std::string raw = item.raw.value_or("");
            if (QuorlatSupport::graphemeCount(raw) <= 29) continue;
            std::string text = joined(ReferenceText::words(RawReference(raw).text));
            CharacterCounts counts = countCharacters(text);
            const std::size_t length = counts.total;
            untitled.push_back({i, std::move(text), length, std::move(counts)});
        }
        for (std::size_t x = 0; x < untitled.size(); ++x) {
            const Untitled& a = untitled[x];
            for (std::size_t y = x + 1; y < untitled.size(); ++y) {
                const Untitled& b = untitled[y];
                if (reported_[b.index]) continue;
                // The cheap length test first; the edit similarity only for
                // texts of nearly equal length.
                const std::size_t difference = a.length > b.length ? a.length - b.length : b.length - a.length;
                if (difference >= std::max(a.length, b.length) / 10 + 2) continue;
                if (cannotReachRatio(a.counts, b.counts, std::max(a.length, b.length), 0.95)) continue;
                if (Similarity::levenshteinRatio(a.text, b.text) < 0.95) continue;
                accept({a.index, b.index});
            }
        }
    }

    std::vector<Finding> takeFindings() { return std::move(findings_); }

private:
    void offer(const Grouping& grouping) {
        for (const Group& group : grouping.groups())
            if (group.size() >= 2) accept(group);
    }

    void accept(const Group& group) {
        // The same entry listed twice under one key is not a duplicate.
        bool twoKeys = false, somethingNew = false;
        for (std::size_t i : group) {
            if (keys_[i] != keys_[group.front()]) twoKeys = true;
            if (!reported_[i]) somethingNew = true;
        }
        if (!twoKeys || !somethingNew) return;
        for (std::size_t i : group) reported_[i] = true;

        Finding finding;
        finding.kind = Finding::Kind::duplicate;
        finding.severity = Severity::low;
        for (std::size_t i : group) finding.keys.push_back(items_[i].key);
        finding.sources = {RecordSource::local};
        finding.detail = sharesOneDOI(group) ? "same_doi" : "same_title";
        findings_.push_back(std::move(finding));
    }

    // The first item has a DOI and every member with a DOI has the same one.
    bool sharesOneDOI(const Group& group) const {
        const std::optional<std::string>& first = dois_[group.front()];
        if (!first) return false;
        for (std::size_t i : group)
            if (dois_[i] && *dois_[i] != *first) return false;
        return true;
    }

    const std::vector<ReferenceItem>& items_;
    std::vector<std::string> keys_;                 // canonical forms of the keys
    std::vector<std::optional<std::string>> dois_;  // normalised DOIs
    std::vector<bool> reported_;
    std::vector<Finding> findings_;
};

// The canonical form of each key, in the set's order.
std::vector<std::string> canonicalForms(const std::set<std::string>& keys) {
    std::vector<std::string> forms;
    forms.reserve(keys.size());
    for (const std::string& key : keys) forms.push_back(QuorlatSupport::nfc(key));
    return forms;
}

// The keys whose canonical form (`forms`, in the set's order) is not among
// `others`; one entry per form even when the set held two canonically
// equivalent spellings of it. The set's order is byte order, which for
// UTF-8 is code-point order, so the result comes out sorted.
std::vector<std::string> keysOutside(const std::set<std::string>& keys, const std::vector<std::string>& forms,
                                     const std::unordered_set<std::string>& others) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto form = forms.begin();
    for (const std::string& key : keys) {
        if (!others.count(*form) && seen.insert(*form).second) out.push_back(key);
        ++form;
    }
    return out;
}

}  // namespace

std::vector<Finding> duplicates(const std::vector<ReferenceItem>& items) {
    DuplicateSearch search(items);
    search.sameDOI();
    search.sameTitleAndFirstAuthor();
    search.similarRawTexts();
    return search.takeFindings();
}

KeyMismatches undefinedAndUnused(const std::optional<std::set<std::string>>& cited, const std::set<std::string>& bib) {
    KeyMismatches result;
    if (!cited) return result;
    const std::vector<std::string> citedForms = canonicalForms(*cited), bibForms = canonicalForms(bib);
    const std::unordered_set<std::string> citedSet(citedForms.begin(), citedForms.end());
    const std::unordered_set<std::string> bibSet(bibForms.begin(), bibForms.end());
    result.undefined = keysOutside(*cited, citedForms, bibSet);
    result.unused = keysOutside(bib, bibForms, citedSet);
    return result;
}

}  // namespace ReferenceHealth::LocalChecks
