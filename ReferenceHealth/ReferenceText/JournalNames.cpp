// Journal names: stop words dropped, abbreviations (Phys. Rev. Lett.) and
// initialisms (PNAS) matched against full names.

#include <limits>

#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::ReferenceText {

using TextCharacters::WordCharacters;

namespace {

// The depth-first placement of the short words among the full words. Its
// outcome for a state (i, j, skipped) only gets worse as `skipped` grows,
// so remembering the smallest `skipped` that failed at each (i, j) prunes
// every repeated state: the search gives the plain backtracking's answer
// in polynomial time.
class AbbreviationSearch {
public:
    AbbreviationSearch(const std::vector<std::string>& shortWords, const std::vector<std::string>& fullWords)
        : a_(shortWords), b_(fullWords), failedFrom_((a_.size() + 1) * (b_.size() + 1), kNever) {
        shortChars_.reserve(a_.size());
        fullChars_.reserve(b_.size());
        for (const std::string& w : a_) shortChars_.emplace_back(w);
        for (const std::string& w : b_) fullChars_.emplace_back(w);
        allowance_ = b_.size() < 3 ? 1 : b_.size() / 3;
    }

    bool run() { return place(0, 0, 0); }

private:
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    bool place(std::size_t i, std::size_t j, std::size_t skipped) {
        if (i == a_.size()) return (b_.size() - j) + skipped <= allowance_;
        while (j < b_.size()) {
            std::size_t& failed = failedFrom_[i * (b_.size() + 1) + j];
            if (skipped >= failed) return false;
            if (tryAt(i, j, skipped)) return true;
            failed = skipped;
            // Pass over b_[j].
            ++skipped;
            ++j;
        }
        return false;
    }

    bool tryAt(std::size_t i, std::size_t j, std::size_t skipped) {
        const WordCharacters& word = shortChars_[i];
        const std::size_t length = word.size();
        if (length >= 2 && length <= 6 && j + length <= b_.size()) {
            bool initialism = true;
            for (std::size_t k = 0; k < length && initialism; ++k) {
                const WordCharacters& full = fullChars_[j + k];
                initialism = !full.empty() && full.characters.front() == word.characters[k];
            }
            if (initialism && place(i + 1, j + length, skipped)) return true;
        }
        // Equal texts need no character comparison.
        const bool abbreviation = a_[i] == b_[j] || word.abbreviates(fullChars_[j]);
        if (abbreviation && place(i + 1, j + 1, skipped)) return true;
        return false;
    }

    const std::vector<std::string>& a_;
    const std::vector<std::string>& b_;
    std::vector<WordCharacters> shortChars_;
    std::vector<WordCharacters> fullChars_;
    std::vector<std::size_t> failedFrom_;
    std::size_t allowance_ = 1;
};

}  // namespace

const std::set<std::string, std::less<>>& journalStopWords() {
    static const std::set<std::string, std::less<>> set{"the", "of",  "and", "in",  "on",  "for", "an",
                                                        "de",  "la",  "des", "der", "und", "et",  "du",
                                                        "le",  "les", "fur", "to",  "at"};
    return set;
}

std::vector<std::string> journalWords(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 8);
    for (char c : name) {
        if (c == '&')
            text += " and ";
        else
            text.push_back(c);
    }
    std::vector<std::string> out;
    const auto& stop = journalStopWords();
    for (std::string& w : words(text))
        if (stop.count(w) == 0) out.push_back(std::move(w));
    return out;
}

bool abbreviates(const std::vector<std::string>& shortWords, const std::vector<std::string>& fullWords) {
    return AbbreviationSearch(shortWords, fullWords).run();
}

bool sameJournal(std::string_view a, std::string_view b) {
    const std::vector<std::string> wa = journalWords(a), wb = journalWords(b);
    if (wa.empty() || wb.empty()) return true;
    if (wa == wb) return true;
    if (wb.size() + 1 >= wa.size() && abbreviates(wa, wb)) return true;
    if (wa.size() + 1 < wb.size()) return false;
    return abbreviates(wb, wa);
}

}  // namespace ReferenceHealth::ReferenceText
