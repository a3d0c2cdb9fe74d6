#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"

#include <climits>
#include <string_view>
#include <unordered_map>

#include <cld2/public/compact_lang_det.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

// The text without white space and line ends at either end.
std::string_view trimmedWhiteSpace(std::string_view text) {
    auto first = static_cast<std::int32_t>(0);
    auto last = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (first < last) {
        std::int32_t next = first;
        UChar32 c = 0;
        U8_NEXT(bytes, next, last, c);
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

// Chinese, Japanese or Korean told by script, for texts CLD2 leaves
// undecided: when at least half of the letters are Han, kana or Hangul.
std::optional<std::string> eastAsianLanguage(std::string_view text) {
    std::size_t letters = 0, han = 0, kana = 0, hangul = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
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
    if (letters == 0 || 2 * (han + kana + hangul) < letters) return std::nullopt;
    if (kana > 0 && kana >= hangul) return "ja";
    if (hangul > 0) return "ko";
    return "zh-Hans";
}

// CLD2's codes where the desktop's language codes differ.
std::string languageCode(const char* cld2Code) {
    static const std::unordered_map<std::string_view, std::string> renamed{
        {"zh", "zh-Hans"}, {"iw", "he"}, {"no", "nb"}, {"jw", "jv"}};
    const std::string_view code(cld2Code);
    const auto found = renamed.find(code);
    return found == renamed.end() ? std::string(code) : found->second;
}

}  // namespace

ManuscriptLanguage ManuscriptLanguage::detect(const std::vector<CheckCore::Claim>& claims) {
    std::string text;
    std::size_t characters = 0;
    for (const CheckCore::Claim& claim : claims) {
        text += claim.text;
        text += '\n';
        // A line feed always ends a grapheme cluster, so claims count apart.
        characters += QuorlatSupport::graphemeCount(claim.text) + 1;
        if (characters > maxClaimCharacters) break;
    }
    return detect(text);
}

ManuscriptLanguage ManuscriptLanguage::detect(std::string_view text) {
    const std::string clean = QuorlatSupport::sanitizeUTF8(trimmedWhiteSpace(text));
    if (clean.empty()) return english();
    CLD2::Language top3[3];
    int percent3[3];
    int textBytes = 0;
    bool reliable = false;
    const int length = static_cast<int>(std::min<std::size_t>(clean.size(), INT_MAX));
    const CLD2::Language language =
        CLD2::ExtDetectLanguageSummary(clean.data(), length, true, top3, percent3, &textBytes, &reliable);
    const bool undecided = language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE;
    if (undecided || !reliable) {
        if (std::optional<std::string> eastAsian = eastAsianLanguage(clean)) {
            // CLD2's own answer keeps the traditional script apart.
            if (!undecided && *eastAsian == "zh-Hans" && language == CLD2::CHINESE_T) return other("zh-Hant");
            return other(*eastAsian);
        }
    }
    if (undecided || language == CLD2::ENGLISH) return english();
    return other(languageCode(CLD2::LanguageCode(language)));
}

}  // namespace QuorlatCheck
