#pragma once
// Telling the language of a text: CLD2's statistical guess, and for short
// Chinese, Japanese and Korean texts, which CLD2 leaves undecided, their
// script. Languages are named by the desktop's codes ("de", "he", "nb",
// "zh-Hans", "zh-Hant"). Safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

struct LanguageIdentification {
    // The best language; nothing when CLD2 could not decide.
    std::optional<std::string> code;
    // The share of the text's letters in that language, 0 to 100.
    int percent = 0;
    // CLD2's own verdict on whether the text was long and clear enough.
    bool reliable = false;

    // CLD2 over well-formed UTF-8 text (callers sanitise and trim it).
    static LanguageIdentification identify(std::string_view text);
    // identify(), and for a text CLD2 leaves undecided or is unsure of, the
    // East Asian language its script tells (eastAsianLanguage), counted as
    // reliable and whole. CLD2's traditional Chinese stays traditional.
    static LanguageIdentification identifyWithScript(std::string_view text);
};

// "ja", "ko" or "zh-Hans" when at least half of the text's letters are kana,
// Hangul or Han; nothing otherwise.
std::optional<std::string> eastAsianLanguage(std::string_view text);

// The text without Unicode white space (line breaks included) at either end.
std::string_view trimmingWhiteSpace(std::string_view text);

}  // namespace QuorlatCheck
