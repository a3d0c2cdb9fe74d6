/*
 * Cuts a text into grapheme-cluster views, groups them into CJK runs, numbers and words, and marks
 * each token the other text shares: words by the tokenizer's first term, CJK runs by adjacent
 * pairs, numbers by the number scanner's mentions. The other text is scanned once per call into an
 * Other before any token is judged. The sentence side sorts its numbers into agreeing and missing,
 * while the passage side marks only agreeing ones. Ranges index the view vector, and utf16Bounds
 * maps them to UTF-16 offsets.
 */
#include "QuorlatCheck/Results/Highlighter/Highlighter.h"

#include <algorithm>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/UTF8.h"

namespace QuorlatCheck {

using CheckCore::NumberMention;
using CheckCore::Numbers;
using CheckCore::Tokenizer;
using QuorlatSupport::CharacterView;

namespace {

using Views = std::vector<CharacterView>;

// The bytes of characters [lower, upper).
std::string_view slice(const Views& views, Highlighter::Range range) {
    // An empty or inverted range gives an empty view; otherwise the view runs from the first
    // character's bytes to the end of the last one's, which holds because all views point in order
    // into the one text.
    if (range.lower >= range.upper) return {};
    const char* begin = views[range.lower].text.data();
    const CharacterView& last = views[range.upper - 1];
    return std::string_view(begin, static_cast<std::size_t>(last.text.data() + last.text.size() - begin));
}

bool isDotOrComma(const CharacterView& c) { return c.text == "." || c.text == ","; }

// Each pass starts a token at i and ends it at j; a character that is neither CJK, numeric nor a
// letter makes no token and is stepped over, since j starts at i + 1. CJK is tested first, so a
// CJK character never joins a word, and a word runs on through digits ("COVID19" is one word,
// "COVID-19" a word and the number "19"). Example "1,234.5%": "1", then "," before "2" takes both,
// "234", "." before "5", then "%" gives one number token [0, 8); in "1, 2" the space ends the
// token before the comma.
std::vector<Highlighter::Token> cut(const Views& v) {
    std::vector<Highlighter::Token> tokens;
    const std::size_t n = v.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        if (v[i].cjk) {
            while (j < n && v[j].cjk) ++j;
            tokens.push_back({{i, j}, false, true});
        } else if (v[i].numeric) {
            for (;;) {
                while (j < n && v[j].numeric) ++j;
                // "1,234.5": a separator between two numbers belongs to them.
                if (j + 1 < n && isDotOrComma(v[j]) && v[j + 1].numeric) {
                    j += 2;
                    continue;
                }
                break;
            }
            if (j < n && v[j].text == "%") ++j;
            tokens.push_back({{i, j}, true, false});
        } else if (v[i].letter) {
            while (j < n && (v[j].letter || v[j].numeric) && !v[j].cjk) ++j;
            tokens.push_back({{i, j}, false, false});
        }
        i = j;
    }
    return tokens;
}

std::vector<Highlighter::Range> cjkPieces(const Views& v, Highlighter::Range range, const Tokenizer::WordSet& terms) {
    std::vector<Highlighter::Range> found;
    const std::size_t n = range.upper - range.lower;
    // A run of one character is looked up alone; a longer run only by its adjacent pairs, so a
    // single character inside it never matches on its own.
    if (n == 0) return found;
    if (n == 1) {
        if (terms.contains(Tokenizer::fold(slice(v, range)))) found.push_back(range);
        return found;
    }
    // Example: the run [5, 8) tries [5, 7) and [6, 8); if both are terms, merged joins them into
    // [5, 8).
    for (std::size_t i = range.lower; i + 1 < range.upper; ++i) {
        const Highlighter::Range pair{i, i + 2};
        if (terms.contains(Tokenizer::fold(slice(v, pair)))) found.push_back(pair);
    }
    return Highlighter::merged(std::move(found));
}

// What the highlighted text is compared with: the other text's distinct
// terms and its numbers. A number written into a word or code ("19th",
// "COVID-19") is no number of the running text, yet the highlighter shows
// its digits as a number token; such digits count as the other text's
// numbers too, so that "19th" is never reported missing beside "19th".
struct Other {
    Tokenizer::WordSet terms;
    std::vector<NumberMention> numbers;

    // The terms are a set, so repeats collapse; a number from a number token's own slice is
    // appended only when no equal mention is present yet, so nothing the whole-text scan gave is
    // listed twice.
    explicit Other(std::string_view text) {
        for (std::string& term : Tokenizer::terms(text)) terms.insert(std::move(term));
        numbers = Numbers::mentions(text);
        const Views views = QuorlatSupport::characterViews(text);
        for (const Highlighter::Token& token : cut(views)) {
            if (!token.isNumber) continue;
            for (NumberMention& mention : Numbers::mentions(slice(views, token.range)))
                if (std::find(numbers.begin(), numbers.end(), mention) == numbers.end())
                    numbers.push_back(std::move(mention));
        }
    }
};

enum class Side { sentence, passage };

Highlighter::Marks mark(std::string_view text, std::string_view otherText, Side side) {
    Highlighter::Marks marks;
    const Views views = QuorlatSupport::characterViews(text);
    const std::vector<Highlighter::Token> tokens = cut(views);
    // With no tokens the other text is never scanned.
    if (tokens.empty()) return marks;
    const Other other(otherText);
    for (const Highlighter::Token& token : tokens) {
        const std::string_view piece = slice(views, token.range);
        if (token.isNumber) {
            const std::vector<NumberMention> own = Numbers::mentions(piece);
            if (own.empty()) continue;
            // For the sentence, a number token is marked only when every mention it yields matches
            // some passage number, and one unmatched mention sends the whole token to
            // missingNumbers; on both sides matches takes the sentence's mention first.
            if (side == Side::sentence) {
                // The sentence's number states; the passage's must agree with it.
                const bool all = std::all_of(own.begin(), own.end(), [&](const NumberMention& stated) {
                    return std::any_of(other.numbers.begin(), other.numbers.end(),
                                       [&](const NumberMention& found) { return Numbers::matches(stated, found); });
                });
                (all ? marks.numbers : marks.missingNumbers).push_back(token.range);
            } else {
                const bool any = std::any_of(own.begin(), own.end(), [&](const NumberMention& found) {
                    return std::any_of(other.numbers.begin(), other.numbers.end(),
                                       [&](const NumberMention& stated) { return Numbers::matches(stated, found); });
                });
                if (any) marks.numbers.push_back(token.range);
            }
        } else if (token.isCJK) {
            for (const Highlighter::Range& range : cjkPieces(views, token.range, other.terms))
                marks.terms.push_back(range);
        } else {
            const std::vector<std::string> terms = Tokenizer::terms(piece);
            // Only the first term the tokenizer makes of the word is compared; a word that yields
            // no term is never marked.
            if (!terms.empty() && other.terms.contains(terms.front())) marks.terms.push_back(token.range);
        }
    }
    return marks;
}

QuorlatSupport::Json rangesJSON(const std::vector<Highlighter::Range>& ranges) {
    QuorlatSupport::Json list = QuorlatSupport::Json::array();
    for (const Highlighter::Range& range : ranges) list.push_back({range.lower, range.upper});
    return list;
}

}  // namespace

QuorlatSupport::Json Highlighter::Marks::toJSON() const {
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["missingNumbers"] = rangesJSON(missingNumbers);
    out["numbers"] = rangesJSON(numbers);
    out["terms"] = rangesJSON(terms);
    return out;
}

Highlighter::Marks Highlighter::sentence(std::string_view sentence, std::string_view passage) {
    return mark(sentence, passage, Side::sentence);
}

Highlighter::Marks Highlighter::passage(std::string_view passage, std::string_view sentence) {
    return mark(passage, sentence, Side::passage);
}

bool Highlighter::isCJK(std::string_view character) {
    for (std::size_t i = 0; i < character.size();) {
        const QuorlatSupport::UTF8::Decoded decoded = QuorlatSupport::UTF8::decode(character, i);
        if (QuorlatSupport::isCJK(decoded.scalar)) return true;
        // Stepping at least one byte keeps the loop moving if the decoder reports a zero length.
        i += std::max<std::size_t>(decoded.length, 1);
    }
    return false;
}

std::vector<Highlighter::Token> Highlighter::tokens(std::string_view text) {
    return cut(QuorlatSupport::characterViews(text));
}

std::vector<Highlighter::Range> Highlighter::cjkMatches(std::string_view text, Range range,
                                                        const Tokenizer::WordSet& terms) {
    const Views views = QuorlatSupport::characterViews(text);
    // A range past the text or an inverted one gives no matches instead of reading beyond the
    // views.
    if (range.upper > views.size() || range.lower > range.upper) return {};
    return cjkPieces(views, range, terms);
}

std::vector<Highlighter::Range> Highlighter::merged(std::vector<Range> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.lower < b.lower; });
    std::vector<Range> out;
    for (const Range& range : ranges) {
        // After the stable sort by start, a range joins the previous one when it starts at or
        // before that one's end: [0, 2) and [2, 4) become [0, 4), while [0, 2) and [3, 4) stay
        // apart; empty input gives an empty list.
        if (out.empty() || out.back().upper < range.lower)
            out.push_back(range);
        else
            out.back().upper = std::max(out.back().upper, range.upper);
    }
    return out;
}

std::vector<std::size_t> Highlighter::utf16Bounds(std::string_view text) {
    // Each character adds its UTF-16 length, at least 1, to the previous bound: "a😀" gives 0, 1,
    // 3.
    std::vector<std::size_t> bounds{0};
    QuorlatSupport::CharacterCursor cursor(text);
    CharacterView view;
    while (cursor.next(view))
        bounds.push_back(bounds.back() + std::max<std::size_t>(QuorlatSupport::UTF8::utf16Length(view.text), 1));
    return bounds;
}

}  // namespace QuorlatCheck
