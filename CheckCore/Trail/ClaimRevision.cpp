#include "CheckCore/Trail/ClaimRevision.h"

#include "CheckCore/Trail/CheckNumbers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "CheckCore/Retrieval/Hedges.h"
#include "CheckCore/Text/Numbers.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

// Non-overlapping occurrences, left to right.
std::int64_t occurrences(std::string_view text, std::string_view marker) {
    std::int64_t n = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size()))
        ++n;
    return n;
}

struct MarkerPhrase {
    std::string text;
    bool cjk = false;
    std::string padded;  // " phrase " for the token test
};

// The hedge phrases followed by the certainty phrases; kinds do not matter.
const std::vector<MarkerPhrase>& markerPhrases() {
    static const std::vector<MarkerPhrase> phrases = [] {
        std::vector<MarkerPhrase> out;
        auto add = [&](std::string_view text) {
            MarkerPhrase p{std::string(text), QuorlatSupport::containsCJK(text), " " + std::string(text) + " "};
            out.push_back(std::move(p));
        };
        for (const auto& row : Hedges::table()) add(row.phrase);
        for (auto term : Hedges::assertiveTerms()) add(term);
        return out;
    }();
    return phrases;
}

// The phrases by their first word (the text before the first space): a
// phrase can only stand in the padded token text where that word stands
// between two spaces, so a text is tested only for the phrases whose first
// word it holds. Phrases without such a word (CJK ones, or an empty or
// space-led one) are tested on every text.
struct PhraseIndex {
    std::unordered_map<std::string_view, std::vector<const MarkerPhrase*>> byFirstWord;
    std::vector<const MarkerPhrase*> always;
};

const PhraseIndex& phraseIndex() {
    static const PhraseIndex index = [] {
        PhraseIndex out;
        for (const auto& phrase : markerPhrases()) {
            const std::string_view text = phrase.text;
            const std::string_view first = text.substr(0, text.find(' '));
            if (phrase.cjk || first.empty())
                out.always.push_back(&phrase);
            else
                out.byFirstWord[first].push_back(&phrase);
        }
        return out;
    }();
    return index;
}

std::string paddedTokens(const std::vector<std::string>& tokens) {
    std::string out = " ";
    for (const auto& t : tokens) {
        out += t;
        out.push_back(' ');
    }
    return out;
}

constexpr std::string_view cjkNegations[] = {"ない", "なかった", "ず", "不", "没有", "未", "无"};

// Check numbers above this are not read: new numbers are always above the
// highest one read, and must stay far from overflowing.
constexpr std::int64_t maxCheckNumber = 999'999'999'999'999;

}  // namespace

std::optional<std::int64_t> checkNumber(std::string_view id) {
    if (id.empty()) return std::nullopt;
    std::string_view rest;
    if (static_cast<unsigned char>(id[0]) < 0x80 && (id.size() == 1 || static_cast<unsigned char>(id[1]) < 0x80)) {
        rest = id.substr(1);  // the common case: "c" followed by ASCII
    } else {
        const auto first = QuorlatSupport::graphemes(id);
        if (first.empty()) return std::nullopt;
        rest = id.substr(first.front().size());
    }
    if (rest.empty()) return std::nullopt;
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end != rest.data() + rest.size() || value > maxCheckNumber) return std::nullopt;
    return value;
}

const Tokenizer::WordSet& ClaimRevision::negationWords() {
    static const Tokenizer::WordSet words{"not",    "no",      "never", "none",  "neither", "nor",
                                          "cannot", "without", "fail",  "fails", "failed"};
    return words;
}

double ClaimRevision::tokenSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t m = a.size(), n = b.size();
    if (m == 0 || n == 0) return m == 0 && n == 0 ? 1.0 : 0.0;
    std::vector<std::size_t> previous(n + 1), current(n + 1);
    for (std::size_t j = 0; j <= n; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= m; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return 1.0 - static_cast<double>(previous[n]) / static_cast<double>(std::max(m, n));
}

std::vector<double> ClaimRevision::numbers(std::string_view text) {
    std::vector<double> values;
    for (const auto& mention : Numbers::mentions(text)) values.push_back(mention.value);
    std::sort(values.begin(), values.end());
    return values;
}

namespace {

// The negation count over the text's tokens and its normalised text.
std::int64_t negations(const std::vector<std::string>& tokens, std::string_view normalized) {
    std::int64_t count = occurrences(normalized, "n't") + occurrences(normalized, "n\u2019t");
    const auto& words = ClaimRevision::negationWords();
    for (const auto& t : tokens)
        if (words.count(t)) ++count;
    for (auto marker : cjkNegations) count += occurrences(normalized, marker);
    return count;
}

// The marker set over the text's tokens and its normalised text.
std::set<std::string> markerSet(const std::vector<std::string>& tokens, std::string_view normalized) {
    const std::string padded = paddedTokens(tokens);
    std::set<std::string> found;
    auto test = [&](const MarkerPhrase& phrase) {
        const bool present = phrase.cjk ? normalized.find(phrase.text) != std::string_view::npos
                                        : padded.find(phrase.padded) != std::string::npos;
        if (present) found.insert(phrase.text);
    };
    const PhraseIndex& index = phraseIndex();
    for (const MarkerPhrase* phrase : index.always) test(*phrase);
    // Each word between two spaces of the padded text, once.
    std::unordered_set<std::string_view> seen;
    const std::string_view view = padded;
    for (std::size_t at = 0; at < view.size();) {
        const std::size_t end = std::min(view.find(' ', at), view.size());
        const std::string_view word = view.substr(at, end - at);
        at = end + 1;
        if (word.empty() || !seen.insert(word).second) continue;
        if (auto it = index.byFirstWord.find(word); it != index.byFirstWord.end())
            for (const MarkerPhrase* phrase : it->second) test(*phrase);
    }
    return found;
}

}  // namespace

std::int64_t ClaimRevision::negationCount(const std::vector<std::string>& tokens, std::string_view text) {
    return negations(tokens, Tokenizer::fold(text));
}

std::set<std::string> ClaimRevision::markers(std::string_view text) {
    return markerSet(Tokenizer::words(text), Tokenizer::fold(text));
}

// ---------------------------------------------------------------------------
// The revision test over analyses computed at most once per text, cheapest
// test first; the matcher keeps one analysis per claim text it meets.

namespace {

struct Analysis {
    std::string_view text;  // a view into a string that outlives the analysis
    bool ready = false;
    std::vector<std::string> tokens;
    std::optional<std::vector<double>> numbers;
    std::optional<std::string> normalized;
    std::optional<std::int64_t> negations;
    std::optional<std::set<std::string>> markers;
};

Analysis& prepared(Analysis& a) {
    if (!a.ready) {
        a.tokens = Tokenizer::words(a.text);
        a.ready = true;
    }
    return a;
}

const std::vector<double>& numbersOf(Analysis& a) {
    if (!a.numbers) a.numbers = ClaimRevision::numbers(a.text);
    return *a.numbers;
}
// The tokens are those of the text (prepared), so the normalised text is
// all that the negation count and the marker set need besides.
const std::string& normalizedOf(Analysis& a) {
    if (!a.normalized) a.normalized = Tokenizer::fold(a.text);
    return *a.normalized;
}
std::int64_t negationsOf(Analysis& a) {
    if (!a.negations) a.negations = negations(a.tokens, normalizedOf(a));
    return *a.negations;
}
const std::set<std::string>& markersOf(Analysis& a) {
    if (!a.markers) a.markers = markerSet(a.tokens, normalizedOf(a));
    return *a.markers;
}

// Both analyses prepared.
std::optional<double> revision(Analysis& earlier, Analysis& later) {
    const auto m = earlier.tokens.size(), n = later.tokens.size();
    if (m == 0 || n == 0) return std::nullopt;
    // The edit distance is at least the length difference: a pair whose
    // lengths alone rule it out is not aligned at all.
    const double longer = static_cast<double>(std::max(m, n));
    const double difference = static_cast<double>(m > n ? m - n : n - m);
    if (1.0 - difference / longer < ClaimRevision::minimumSimilarity) return std::nullopt;
    const double s = ClaimRevision::tokenSimilarity(earlier.tokens, later.tokens);
    if (s < ClaimRevision::minimumSimilarity) return std::nullopt;
    if (numbersOf(earlier) != numbersOf(later)) return std::nullopt;
    if (negationsOf(earlier) != negationsOf(later)) return std::nullopt;
    if (markersOf(earlier) != markersOf(later)) return std::nullopt;
    return s;
}

}  // namespace

class ClaimRevision::Matcher {
public:
    explicit Matcher(std::vector<Trail::Check> previous) : previous_(std::move(previous)), analyses_(previous_.size()) {
        for (std::size_t i = 0; i < previous_.size(); ++i) {
            byHash_[previous_[i].claimHash].push_back(i);
            byKeys_[keySet(previous_[i])].push_back(i);
        }
    }

    const std::vector<Trail::Check>& previous() const noexcept { return previous_; }

    // `checkMayRevise` and `partnerMayRevise`, when given, say which checks
    // and which partners the revision stage may consider (by index).
    Pairing match(const std::vector<Trail::Check>& checks, const std::vector<bool>* checkMayRevise = nullptr,
                  const std::vector<bool>* partnerMayRevise = nullptr) {
        Pairing result;
        result.exact.assign(checks.size(), std::nullopt);
        std::vector<bool> used(previous_.size(), false);

        // Exact stage: identical claims pair first with first.
        std::unordered_map<std::string_view, std::size_t> taken;  // hash -> how many of its list are used
        for (std::size_t n = 0; n < checks.size(); ++n) {
            auto it = byHash_.find(checks[n].claimHash);
            if (it == byHash_.end()) continue;
            std::size_t& next = taken[it->first];
            if (next >= it->second.size()) continue;
            const std::size_t p = it->second[next++];
            result.exact[n] = p;
            used[p] = true;
        }
        if (previous_.empty()) return result;

        // Candidate stage: only previous checks with the same cite keys can
        // be revisions, so only those are compared.
        struct Candidate {
            std::size_t n, p;
            double s;
        };
        std::vector<Candidate> candidates;
        for (std::size_t n = 0; n < checks.size(); ++n) {
            if (result.exact[n] || (checkMayRevise && !(*checkMayRevise)[n])) continue;
            auto group = byKeys_.find(keySet(checks[n]));
            if (group == byKeys_.end()) continue;
            Analysis* later = nullptr;
            for (std::size_t p : group->second) {
                if (used[p] || (partnerMayRevise && !(*partnerMayRevise)[p])) continue;
                if (!later) later = &analysisOf(checks[n].claimText);
                if (auto s = revision(analysisOf(p), *later)) candidates.push_back({n, p, *s});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.s != b.s) return a.s > b.s;
            if (a.n != b.n) return a.n < b.n;
            return a.p < b.p;
        });
        for (const auto& c : candidates) {
            if (used[c.p] || result.revisions.count(c.n)) continue;
            result.revisions.emplace(c.n, std::make_pair(c.p, c.s));
            used[c.p] = true;
        }
        return result;
    }

private:
    static std::string keySet(const Trail::Check& check) {
        std::string joined;
        for (const auto& key : check.allCiteKeys()) {
            joined += key;
            joined.push_back('\x1f');
        }
        return joined;
    }

    Analysis& analysisOf(std::size_t p) {
        Analysis& a = analyses_[p];
        a.text = previous_[p].claimText;
        return prepared(a);
    }

    Analysis& analysisOf(const std::string& text) {
        auto [it, inserted] = later_.try_emplace(text);
        if (inserted) it->second.text = it->first;
        return prepared(it->second);
    }

    std::vector<Trail::Check> previous_;
    std::vector<Analysis> analyses_;
    std::unordered_map<std::string, std::vector<std::size_t>> byHash_;
    std::unordered_map<std::string, std::vector<std::size_t>> byKeys_;
    std::unordered_map<std::string, Analysis> later_;  // new claim texts
};

std::optional<double> ClaimRevision::similarity(std::string_view earlier, std::string_view later) {
    Analysis a, b;
    a.text = earlier;
    b.text = later;
    return revision(prepared(a), prepared(b));
}

ClaimRevision::Pairing ClaimRevision::match(const std::vector<Trail::Check>& checks,
                                            const std::vector<Trail::Check>& previous) {
    Matcher matcher(previous);
    return matcher.match(checks);
}

ClaimRevision::Pairing ClaimRevision::matchForMerge(const std::vector<Trail::Check>& checks, const Trail& other) {
    using Status = Trail::UserDecision::Status;
    std::vector<Trail::Check> partners = other.checks;
    partners.insert(partners.end(), other.retiredChecks.begin(), other.retiredChecks.end());
    std::vector<bool> pending(checks.size()), decided(partners.size());
    for (std::size_t n = 0; n < checks.size(); ++n) pending[n] = checks[n].userDecision.status == Status::pending;
    for (std::size_t p = 0; p < partners.size(); ++p) decided[p] = partners[p].userDecision.status != Status::pending;
    Matcher matcher(std::move(partners));
    return matcher.match(checks, &pending, &decided);
}

// ---------------------------------------------------------------------------
// Carry-over.

// What the pairing of one check depends on: its claim hash, its text and
// its cite keys (the list when there is one, else the single key, as
// allCiteKeys() reads them).
struct TrailCarryOver::Signature {
    std::string claimHash;
    std::string claimText;
    std::vector<std::string> keys;

    explicit Signature(const Trail::Check& c)
        : claimHash(c.claimHash), claimText(c.claimText), keys(c.citeKeys ? *c.citeKeys : std::vector{c.citeKey}) {}
    bool matches(const Trail::Check& c) const {
        if (claimHash != c.claimHash || claimText != c.claimText) return false;
        if (c.citeKeys) return keys == *c.citeKeys;
        return keys.size() == 1 && keys.front() == c.citeKey;
    }
};

TrailCarryOver::TrailCarryOver(std::optional<Trail> previous) {
    if (!previous) return;
    previousID_ = std::move(previous->manuscript.id);
    previousHealth_ = std::move(previous->health);
    previousUnknownKeys_ = std::move(previous->unknownKeys);
    std::vector<Trail::Check> partners = std::move(previous->checks);
    partners.insert(partners.end(), std::make_move_iterator(previous->retiredChecks.begin()),
                    std::make_move_iterator(previous->retiredChecks.end()));
    matcher_ = std::make_unique<ClaimRevision::Matcher>(std::move(partners));
}

TrailCarryOver::~TrailCarryOver() = default;
TrailCarryOver::TrailCarryOver(TrailCarryOver&&) noexcept = default;
TrailCarryOver& TrailCarryOver::operator=(TrailCarryOver&&) noexcept = default;

void TrailCarryOver::pair(const std::vector<Trail::Check>& checks) {
    pairing_ = matcher_->match(checks);
    signature_.clear();
    signature_.reserve(checks.size());
    for (const auto& c : checks) signature_.emplace_back(c);
    hasPairing_ = true;
    ++pairingsComputed_;

    // What every apply() of this pairing gives: each check's id and, for a
    // revision, its carried decision; the partners retired.
    const std::vector<Trail::Check>& partners = matcher_->previous();
    std::int64_t highest = 0;
    for (const auto& p : partners)
        if (auto number = checkNumber(p.id)) highest = std::max(highest, *number);

    ids_.assign(checks.size(), std::string());
    carried_.assign(checks.size(), std::nullopt);
    std::unordered_set<std::string> taken;
    std::vector<bool> paired(partners.size(), false);
    for (std::size_t n = 0; n < checks.size(); ++n) {
        if (const auto& exact = pairing_.exact[n]) {
            paired[*exact] = true;
            ids_[n] = partners[*exact].id;
        } else if (auto it = pairing_.revisions.find(n); it != pairing_.revisions.end()) {
            const auto& [p, similarity] = it->second;
            paired[p] = true;
            ids_[n] = partners[p].id;
            carried_[n] = partners[p].carriedDecision(similarity);
        } else {
            continue;
        }
        taken.insert(ids_[n]);
    }

    // Previous checks left without a partner keep the user's work aside;
    // their ids stay reserved so that no new claim takes one.
    retired_.clear();
    for (std::size_t p = 0; p < partners.size(); ++p) {
        if (paired[p] || !partners[p].holdsUserWork()) continue;
        retired_.push_back(p);
        taken.insert(partners[p].id);
    }

    for (auto& id : ids_) {
        if (!id.empty()) continue;
        std::int64_t k = highest + 1;
        id = Trail::checkID(k);
        while (taken.count(id)) id = Trail::checkID(++k);
        highest = k;
    }
}

void TrailCarryOver::pairAhead(const std::vector<Trail::Check>& checks) {
    if (matcher_) pair(checks);
}

Trail TrailCarryOver::apply(Trail fresh) {
    if (!matcher_) return fresh;
    const std::vector<Trail::Check>& partners = matcher_->previous();

    bool same = hasPairing_ && signature_.size() == fresh.checks.size();
    for (std::size_t i = 0; same && i < fresh.checks.size(); ++i) same = signature_[i].matches(fresh.checks[i]);
    if (!same) pair(fresh.checks);

    Trail T = std::move(fresh);
    if (!T.manuscript.id) T.manuscript.id = previousID_;
    for (const auto& [key, value] : previousUnknownKeys_) T.unknownKeys.emplace(key, value);

    for (std::size_t n = 0; n < T.checks.size(); ++n) {
        Trail::Check& c = T.checks[n];
        if (c.id != ids_[n]) c.id = ids_[n];
        if (const auto& exact = pairing_.exact[n]) {
            const Trail::Check& p = partners[*exact];
            c.userDecision = p.userDecision;
            c.unknownKeys = p.unknownKeys;
            if (c.inputHash && p.inputHash && *c.inputHash == *p.inputHash && c.modelAnswer == p.modelAnswer &&
                p.judgedIn)
                c.judgedIn = p.judgedIn;
        } else if (carried_[n]) {
            c.userDecision = *carried_[n];
            c.unknownKeys = partners[pairing_.revisions.at(n).first].unknownKeys;
        } else {
            c.userDecision = Trail::UserDecision::pending();
        }
    }

    T.retiredChecks.clear();
    T.retiredChecks.reserve(retired_.size());
    for (std::size_t p : retired_) T.retiredChecks.push_back(partners[p]);

    if (T.health && previousHealth_) T.health = T.health->keepingChecked(*previousHealth_);
    return T;
}

}  // namespace CheckCore
