#pragma once
// ICU regular expressions compiled once and shared read-only between
// threads; each use gets its own matcher. Positions are UTF-16 code units.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace QuorlatSupport {

class Regex {
public:
    // `flags` are ICU's URegexpFlag values (UREGEX_CASE_INSENSITIVE, ...).
    // An invalid pattern leaves the object unusable (valid() false); callers
    // decide what that means for them.
    explicit Regex(std::string_view pattern, std::uint32_t flags = 0);

    bool valid() const noexcept { return pattern_ != nullptr; }

    // A matcher over `text`, which must outlive it; nullptr when invalid.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;

    struct Range {
        std::int32_t start;
        std::int32_t end;
    };
    // Non-overlapping matches from left to right (whole-match ranges).
    std::vector<Range> findAll(const icu::UnicodeString& text) const;
    std::optional<Range> firstMatch(const icu::UnicodeString& text) const;
    bool contains(const icu::UnicodeString& text) const { return firstMatch(text).has_value(); }
    // Replaces every match; `replacement` uses ICU's $1 syntax.
    icu::UnicodeString replaceAll(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace QuorlatSupport
