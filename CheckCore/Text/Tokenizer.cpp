#include "CheckCore/Text/Tokenizer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/UTF8.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kGraphemeJoiner = 0x034F;

inline bool isMark(char32_t c) noexcept {
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// ---------------------------------------------------------------------------
// Folding.
//
// The full pipeline, for a piece of text that starts at a normalisation
// boundary: NFKC; full case folding; diacritics removed (canonical
// decomposition, then non-spacing and enclosing marks dropped where they sit
// on a Latin, Greek or Cyrillic letter, then canonical composition); soft
// hyphens removed. Marks on other scripts carry meaning (Japanese dakuten and
// handakuten, Indic viramas and vowel signs) and are kept.

struct Normalizers {
    const icu::Normalizer2* nfkc;
    const icu::Normalizer2* nfd;
    const icu::Normalizer2* nfc;
};

const Normalizers& normalizers() {
    static const Normalizers instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        Normalizers n{};
        n.nfkc = icu::Normalizer2::getNFKCInstance(status);
        n.nfd = icu::Normalizer2::getNFDInstance(status);
        n.nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status) || !n.nfkc || !n.nfd || !n.nfc) throw std::runtime_error("ICU normalisers unavailable");
        return n;
    }();
    return instance;
}

bool carriesRemovableDiacritics(char32_t base) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(base), &status);
    if (U_FAILURE(status)) return false;
    return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC;
}

// More than this many combining marks in a row are split by a combining
// grapheme joiner before normalising (the stream-safe text format of
// UAX #15), which bounds canonical reordering to short runs and keeps
// normalisation linear on hostile input.
constexpr int kMaxNonStarters = 30;

void foldPiece(std::string_view piece, std::string& out) {
    const Normalizers& n = normalizers();
    icu::UnicodeString source;
    {
        icu::UnicodeString raw = QuorlatSupport::toUnicode(piece);
        int run = 0;
        bool guarded = false;
        for (int32_t i = 0; i < raw.length();) {
            UChar32 c = raw.char32At(i);
            if (u_getCombiningClass(c) != 0) {
                if (++run > kMaxNonStarters) {
                    guarded = true;
                    break;
                }
            } else {
                run = 0;
            }
            i += U16_LENGTH(c);
        }
        if (!guarded) {
            source = std::move(raw);
        } else {
            run = 0;
            for (int32_t i = 0; i < raw.length();) {
                UChar32 c = raw.char32At(i);
                if (u_getCombiningClass(c) != 0) {
                    if (run == kMaxNonStarters) {
                        source.append(static_cast<UChar32>(kGraphemeJoiner));
                        run = 0;
                    }
                    ++run;
                } else {
                    run = 0;
                }
                source.append(c);
                i += U16_LENGTH(c);
            }
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = n.nfkc->normalize(source, status);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString decomposed = n.nfd->normalize(text, status);
    icu::UnicodeString kept;
    bool stripMarks = false;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) {
            if (stripMarks) continue;
        } else if (type != U_COMBINING_SPACING_MARK) {
            stripMarks = carriesRemovableDiacritics(static_cast<char32_t>(c));
        }
        kept.append(c);
    }
    icu::UnicodeString composed = n.nfc->normalize(kept, status);
    if (U_FAILURE(status)) composed = kept;
    std::string utf8;
    composed.toUTF8String(utf8);
    out.reserve(out.size() + utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // U+00AD is C2 AD in UTF-8.
        if (static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) == 0xAD) {
            i += 2;
            continue;
        }
        out.push_back(utf8[i++]);
    }
}

// A scalar whose fold can be taken alone: the text may be cut before it for
// every step of the pipeline (a normalisation boundary before it, no mark)
// and its folded form starts a new composition unit and holds no mark. The
// folded form is at most six bytes.
struct FoldEntry {
    bool alone = false;
    std::uint8_t length = 0;
    char bytes[6] = {};
};

struct FoldBlock {
    std::array<FoldEntry, 256> entries;
};

FoldEntry computeFoldEntry(char32_t c) {
    FoldEntry entry;
    if (c >= 0xD800 && c <= 0xDFFF) return entry;
    const Normalizers& n = normalizers();
    if (isMark(c) || !n.nfkc->hasBoundaryBefore(static_cast<UChar32>(c))) return entry;
    std::string single;
    QuorlatSupport::UTF8::append(single, c);
    std::string folded;
    foldPiece(single, folded);
    if (folded.size() > sizeof(entry.bytes)) return entry;
    bool first = true;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t len;
        char32_t f = QuorlatSupport::UTF8::scalarAt(folded.data(), folded.size(), i, len);
        if (isMark(f)) return entry;
        if (first && !n.nfc->hasBoundaryBefore(static_cast<UChar32>(f))) return entry;
        first = false;
        i += len;
    }
    entry.alone = true;
    entry.length = static_cast<std::uint8_t>(folded.size());
    std::memcpy(entry.bytes, folded.data(), folded.size());
    return entry;
}

// The fold table is built block by block (256 scalars) on first use of a
// block; a block never changes once published.
class FoldTable {
public:
    const FoldEntry& entry(char32_t c) {
        std::size_t index = c >> 8;
        const FoldBlock* block = blocks_[index].load(std::memory_order_acquire);
        if (!block) block = build(index);
        return block->entries[c & 0xFF];
    }

private:
    static constexpr std::size_t kBlocks = 0x110000 >> 8;

    const FoldBlock* build(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        const FoldBlock* existing = blocks_[index].load(std::memory_order_relaxed);
        if (existing) return existing;
        auto block = std::make_unique<FoldBlock>();
        for (std::size_t k = 0; k < 256; ++k)
            block->entries[k] = computeFoldEntry(static_cast<char32_t>((index << 8) | k));
        owned_[index] = std::move(block);
        blocks_[index].store(owned_[index].get(), std::memory_order_release);
        return owned_[index].get();
    }

    std::array<std::atomic<const FoldBlock*>, kBlocks> blocks_{};
    std::array<std::unique_ptr<FoldBlock>, kBlocks> owned_{};
    std::mutex mutex_;
};

FoldTable& foldTable() {
    static FoldTable* table = new FoldTable();  // lives for the whole process
    return *table;
}

inline bool isHyphen(std::string_view s) noexcept { return s == "-" || s == "\u2010" || s == "\u2013"; }

// ---------------------------------------------------------------------------
// Word splitting over a folded text. The sink receives each token in order
// with its character count and whether it came from a CJK run.
//
// The current word and the parts of a compound are always contiguous
// stretches of the text, so they are kept as byte ranges; only the joined
// form of a compound is assembled.

template <typename Sink>
void splitWords(std::string_view text, Sink&& sink) {
    struct Range {
        std::size_t begin, end, characters;
    };
    QuorlatSupport::CharacterCursor cursor(text);
    const char* base = text.data();

    Range word{0, 0, 0};
    bool wordLastNumeric = false;
    std::vector<Range> parts;
    std::string joined;

    std::size_t cjkCount = 0;
    Range lastCJK{0, 0, 1};

    auto flushWord = [&] {
        if (word.characters > 0) {
            parts.push_back(word);
            word = Range{0, 0, 0};
        }
        if (parts.empty()) return;
        for (const Range& r : parts) sink(text.substr(r.begin, r.end - r.begin), r.characters, false);
        if (parts.size() >= 2) {
            joined.clear();
            std::size_t count = 0;
            for (const Range& r : parts) {
                joined.append(base + r.begin, r.end - r.begin);
                count += r.characters;
            }
            sink(std::string_view(joined), count, false);
        }
        parts.clear();
    };
    auto flushCJK = [&] {
        if (cjkCount == 1) sink(text.substr(lastCJK.begin, lastCJK.end - lastCJK.begin), 1, true);
        cjkCount = 0;
    };

    QuorlatSupport::CharacterView current, next;
    bool hasCurrent = cursor.next(current);
    while (hasCurrent) {
        bool hasNext = cursor.next(next);
        const std::size_t begin = static_cast<std::size_t>(current.text.data() - base);
        const std::size_t end = begin + current.text.size();
        if (current.cjk) {
            flushWord();
            // While a CJK run is open no word is pending, so its bigrams can
            // be given out as they appear.
            if (cjkCount >= 1) sink(text.substr(lastCJK.begin, end - lastCJK.begin), 2, true);
            lastCJK = Range{begin, end, 1};
            ++cjkCount;
        } else {
            if (cjkCount) flushCJK();
            if (current.letter || current.numeric) {
                if (word.characters == 0) word.begin = begin;
                word.end = end;
                ++word.characters;
                wordLastNumeric = current.numeric;
            } else if (word.characters > 0 && hasNext && (next.letter || next.numeric) && isHyphen(current.text)) {
                parts.push_back(word);
                word = Range{0, 0, 0};
            } else if (word.characters > 0 && wordLastNumeric && hasNext && next.numeric &&
                       (current.text == "." || current.text == ",")) {
                word.end = end;
                ++word.characters;
                wordLastNumeric = false;
            } else {
                flushWord();
            }
        }
        current = next;
        hasCurrent = hasNext;
    }
    flushWord();
    flushCJK();
}

// ---------------------------------------------------------------------------
// Stemming.

inline bool endsWith(const std::string& w, std::string_view suffix) noexcept {
    return w.size() >= suffix.size() &&
           std::memcmp(w.data() + w.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Replaces `suffix` by `replacement` when the word ends with it and keeps at
// least `leaves` characters before it.
inline bool replaceSuffix(std::string& w, std::string_view suffix, std::size_t leaves, std::string_view replacement) {
    if (w.size() < suffix.size() + leaves || !endsWith(w, suffix)) return false;
    w.resize(w.size() - suffix.size());
    w.append(replacement);
    return true;
}

// The rules of each stage in order; only the first rule that applies is
// used. Rules are grouped by the suffix's last letter, which is all a word
// can match at once.
void stemInPlace(std::string& w) {
    if (w.size() < 4) return;
    for (char c : w)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return;

    if (w.back() == 's') {
        if (!replaceSuffix(w, "ies", 2, "y") && !replaceSuffix(w, "sses", 2, "ss")) {
            if (!endsWith(w, "ss") && !endsWith(w, "us") && !endsWith(w, "is")) replaceSuffix(w, "s", 3, "");
        }
    }

    switch (w.back()) {
        case 'l': replaceSuffix(w, "ational", 2, "ate"); break;
        case 'n': replaceSuffix(w, "ization", 3, "ize") || replaceSuffix(w, "ation", 3, "ate"); break;
        case 's': replaceSuffix(w, "ness", 3, ""); break;
        case 'y':
            replaceSuffix(w, "ingly", 3, "") || replaceSuffix(w, "edly", 3, "") || replaceSuffix(w, "ly", 4, "");
            break;
        case 'g': replaceSuffix(w, "ing", 4, ""); break;
        case 'd': replaceSuffix(w, "ed", 4, ""); break;
        default: break;
    }

    if (w.size() >= 5 && w.back() == 'e') w.pop_back();
}

// ---------------------------------------------------------------------------

const char* const kStopWords[] = {
    "a",         "about",   "above",    "after",    "again",    "against",     "all",          "also",       "am",
    "an",        "and",     "any",      "are",      "as",       "at",          "be",           "because",    "been",
    "before",    "being",   "below",    "between",  "both",     "but",         "by",           "can",        "could",
    "did",       "do",      "does",     "doing",    "down",     "during",      "each",         "either",     "et",
    "al",        "etc",     "few",      "for",      "from",     "further",     "had",          "has",        "have",
    "having",    "he",      "her",      "here",     "hers",     "him",         "his",          "how",        "however",
    "i",         "if",      "in",       "into",     "is",       "it",          "its",          "itself",     "just",
    "may",       "me",      "might",    "more",     "most",     "much",        "must",         "my",         "namely",
    "neither",   "no",      "nor",      "not",      "of",       "off",         "on",           "once",       "one",
    "only",      "or",      "other",    "our",      "ours",     "out",         "over",         "own",        "per",
    "same",      "she",     "should",   "so",       "some",     "such",        "than",         "that",       "the",
    "their",     "theirs",  "them",     "then",     "there",    "these",       "they",         "this",       "those",
    "through",   "thus",    "to",       "too",      "under",    "until",       "up",           "upon",       "us",
    "use",       "used",    "using",    "very",     "via",      "was",         "we",           "were",       "what",
    "when",      "where",   "whether",  "which",    "while",    "who",         "whom",         "whose",      "why",
    "will",      "with",    "within",   "without",  "would",    "you",         "your",         "yours",      "eg",
    "ie",        "whereas", "although", "even",     "yet",      "still",       "well",         "like",       "make",
    "made",      "show",    "shown",    "shows",    "showed",   "report",      "reported",     "reports",    "paper",
    "work",      "study",   "propose",  "proposed", "present",  "presented",   "introduce",    "introduced", "describe",
    "described", "find",    "found",    "observe",  "observed", "demonstrate", "demonstrated", "note",       "noted",
    "authors",   "author",  "approach", "method",   "methods",  "result",      "results",      "s",          "t",
    "vs",        "cf",      "cited",
};

// Stop-word lookup for the hot path: every stop word is short lower-case
// ASCII, so longer tokens are rejected at once and the rest probe a small
// open-addressed table.
class StopWordTable {
public:
    StopWordTable() {
        for (const char* w : kStopWords) {
            std::string_view word(w);
            if (word.size() > maxLength_) maxLength_ = word.size();
            std::size_t slot = hash(word) & kMask;
            while (!slots_[slot].empty()) slot = (slot + 1) & kMask;
            slots_[slot] = word;
        }
    }
    bool contains(std::string_view token) const noexcept {
        if (token.empty() || token.size() > maxLength_) return false;
        for (std::size_t slot = hash(token) & kMask; !slots_[slot].empty(); slot = (slot + 1) & kMask)
            if (slots_[slot] == token) return true;
        return false;
    }

private:
    static constexpr std::size_t kSize = 1024, kMask = kSize - 1;
    static std::size_t hash(std::string_view s) noexcept {
        std::uint32_t h = 2166136261u;
        for (unsigned char c : s) h = (h ^ c) * 16777619u;
        return h ^ (h >> 15);
    }
    std::array<std::string_view, kSize> slots_{};
    std::size_t maxLength_ = 0;
};

const StopWordTable& stopWordTable() {
    static const StopWordTable table;
    return table;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string Tokenizer::fold(std::string_view input) {
    std::string sanitized;
    if (!QuorlatSupport::isValidUTF8(input)) {
        sanitized = QuorlatSupport::sanitizeUTF8(input);
        input = sanitized;
    }
    std::string out;
    out.reserve(input.size());
    const std::size_t size = input.size();
    const char* data = input.data();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Where the last scalar folded alone started, in the input and in the
    // output: a stretch that cannot be folded alone is folded together with
    // it, since marks attach to it.
    std::size_t lastIn = none, lastOut = 0;
    std::size_t i = 0;
    while (i < size) {
        auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            std::size_t j = i;
            while (j < size && static_cast<unsigned char>(data[j]) < 0x80) ++j;
            // The whole ASCII run at once, then lower-cased in place.
            const std::size_t from = out.size();
            out.append(data + i, j - i);
            for (std::size_t k = from; k < out.size(); ++k) {
                char c = out[k];
                if (c >= 'A' && c <= 'Z') out[k] = static_cast<char>(c - 'A' + 'a');
            }
            lastIn = j - 1;
            lastOut = out.size() - 1;
            i = j;
            continue;
        }
        std::size_t len;
        char32_t c = QuorlatSupport::UTF8::scalarAt(data, size, i, len);
        const FoldEntry& entry = foldTable().entry(c);
        if (entry.alone) {
            lastIn = i;
            lastOut = out.size();
            out.append(entry.bytes, entry.length);
            i += len;
            continue;
        }
        std::size_t start = i;
        if (lastIn != none) {
            start = lastIn;
            out.resize(lastOut);
        }
        std::size_t j = i + len;
        while (j < size) {
            if (static_cast<unsigned char>(data[j]) < 0x80) break;
            std::size_t l;
            char32_t d = QuorlatSupport::UTF8::scalarAt(data, size, j, l);
            if (foldTable().entry(d).alone) break;
            j += l;
        }
        foldPiece(std::string_view(data + start, j - start), out);
        lastIn = none;
        i = j;
    }
    return out;
}

std::vector<std::string> Tokenizer::words(std::string_view text) {
    std::string folded = fold(text);
    std::vector<std::string> out;
    out.reserve(folded.size() / 6);
    splitWords(folded, [&](std::string_view token, std::size_t, bool) { out.emplace_back(token); });
    return out;
}

std::vector<std::string> Tokenizer::terms(std::string_view text) { return foldedTerms(fold(text)); }

std::vector<std::string> Tokenizer::foldedTerms(std::string_view folded) {
    std::vector<std::string> out;
    out.reserve(folded.size() / 8);
    const StopWordTable& stops = stopWordTable();
    splitWords(folded, [&](std::string_view token, std::size_t characters, bool cjk) {
        if (!cjk && characters == 1) return;
        if (stops.contains(token)) return;
        std::string& term = out.emplace_back(token);
        stemInPlace(term);
    });
    return out;
}

std::string Tokenizer::stem(std::string_view token) {
    std::string w(token);
    stemInPlace(w);
    return w;
}

const Tokenizer::WordSet& Tokenizer::stopWords() {
    static const WordSet words(std::begin(kStopWords), std::end(kStopWords));
    return words;
}

bool Tokenizer::isStopWord(std::string_view token) { return stopWordTable().contains(token); }

}  // namespace CheckCore
