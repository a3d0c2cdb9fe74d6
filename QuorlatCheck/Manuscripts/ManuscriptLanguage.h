#pragma once
// The language a manuscript is written in: English (also when no language
// can be told) or another language, named by its code ("de", "zh-Hans").
// CLD2 recognises the language; short Chinese, Japanese and Korean texts,
// which it leaves undecided, are told by their script. Safe from any
// thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Records/Claim.h"

namespace QuorlatCheck {

class ManuscriptLanguage {
public:
    static ManuscriptLanguage english() { return ManuscriptLanguage(); }
    static ManuscriptLanguage other(std::string code) { return ManuscriptLanguage(std::move(code)); }

    bool isEnglish() const noexcept { return !code_; }
    // The code of the other language; nothing for English.
    const std::optional<std::string>& otherCode() const noexcept { return code_; }
    // "en" for English, else the other language's code.
    std::string code() const { return code_.value_or("en"); }

    bool operator==(const ManuscriptLanguage&) const = default;

    // The language of the claims' text: their texts joined by line feeds,
    // up to the claim that takes the text past 20,000 characters.
    static ManuscriptLanguage detect(const std::vector<CheckCore::Claim>& claims);
    // The language of one text; blank text is English.
    static ManuscriptLanguage detect(std::string_view text);

    // Claims' text read for the language, in characters (grapheme clusters).
    static constexpr std::size_t maxClaimCharacters = 20'000;

private:
    ManuscriptLanguage() = default;
    explicit ManuscriptLanguage(std::string code) : code_(std::move(code)) {}

    std::optional<std::string> code_;
};

}  // namespace QuorlatCheck
