/*
 * Wraps CLD2's language detection and backs it up with a count of scripts for Chinese, Japanese
 * and Korean text. identify runs CLD2 once and renames a few of its codes. identifyWithScript
 * calls identify and, when CLD2 gives no code or calls its guess unreliable, asks
 * eastAsianLanguage for a verdict from the letters' scripts. trimmingWhiteSpace steps through
 * UTF-8 code points with ICU to cut Unicode white space from both ends.
 */
#include "QuorlatCheck/Language/LanguageIdentification.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include <cld2/public/compact_lang_det.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace QuorlatCheck {

namespace {

// CLD2's codes where the desktop's language codes differ.
std::string languageCode(const char* cld2Code) {
    // Only these four codes are renamed; any other code is returned as CLD2 gives it.
    static const std::unordered_map<std::string_view, std::string> renamed{
        {"zh", "zh-Hans"}, {"iw", "he"}, {"no", "nb"}, {"jw", "jv"}};
    const std::string_view code(cld2Code);
    const auto found = renamed.find(code);
    return found == renamed.end() ? std::string(code) : found->second;
}

}  // namespace

LanguageIdentification LanguageIdentification::identify(std::string_view text) {
    LanguageIdentification result;
    // Empty text gives no code, 0 percent and unreliable without calling CLD2.
    if (text.empty()) return result;
    CLD2::Language top3[3];
    int percent3[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    // CLD2 takes an int length, so longer text is cut to INT_MAX bytes.
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const CLD2::Language language =
        CLD2::ExtDetectLanguageSummary(text.data(), length, true, top3, percent3, &textBytes, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) return result;
    result.code = languageCode(CLD2::LanguageCode(language));
    // The summary language is the first of the three when it has any share.
    result.percent = top3[0] == language ? percent3[0] : 0;
    result.reliable = reliable;
    return result;
}

LanguageIdentification LanguageIdentification::identifyWithScript(std::string_view text) {
    LanguageIdentification result = identify(text);
    if (result.code && result.reliable) return result;
    std::optional<std::string> eastAsian = eastAsianLanguage(text);
    if (!eastAsian) return result;
    // Counting scripts cannot tell simplified from traditional Han, so CLD2's traditional answer
    // wins over the script's default.
    if (*eastAsian == "zh-Hans" && result.code == "zh-Hant") eastAsian = "zh-Hant";
    return {std::move(eastAsian), 100, true};
}

std::optional<std::string> eastAsianLanguage(std::string_view text) {
    std::size_t letters = 0, han = 0, kana = 0, hangul = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative code point for a malformed sequence; it is skipped, and so is
        // anything that is not a letter, such as digits and punctuation.
        if (c < 0 || !u_isalpha(c)) continue;
        ++letters;
        UErrorCode status = U_ZERO_ERROR;
        switch (uscript_getScript(c, &status)) {
            case USCRIPT_HAN: ++han; break;
            case USCRIPT_HIRAGANA:
            case USCRIPT_KATAKANA: ++kana; break;
            case USCRIPT_HANGUL: ++hangul; break;
            default: break;
        }
    }
    // Example: three Han letters and one Latin letter give 2 × 3 = 6 ≥ 4, so the text counts as
    // East Asian; two of four would too, one of four would not.
    if (letters == 0 || 2 * (han + kana + hangul) < letters) return std::nullopt;
    // Any kana decides Japanese even when Han letters outnumber it, and a tie between kana and
    // Hangul also gives "ja".
    if (kana > 0 && kana >= hangul) return "ja";
    if (hangul > 0) return "ko";
    return "zh-Hans";
}

std::string_view trimmingWhiteSpace(std::string_view text) {
    auto first = static_cast<std::int32_t>(0);
    auto last = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (first < last) {
        std::int32_t next = first;
        UChar32 c = 0;
        U8_NEXT(bytes, next, last, c);
        // A malformed byte stops the trimming on that side, just like a character that is not
        // white space.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        first = next;
    }
    while (last > first) {
        std::int32_t previous = last;
        UChar32 c = 0;
        U8_PREV(bytes, first, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        last = previous;
    }
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

}  // namespace QuorlatCheck
