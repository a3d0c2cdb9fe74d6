/*
 * Wraps an ICU RegexPattern compiled once from UTF-8 text, and builds a fresh matcher over a
 * UnicodeString for each query. A pattern that fails to compile, or a matcher ICU cannot create,
 * behaves as matching nothing: findAll is empty, firstMatch is nullopt and replaceAll returns the
 * text unchanged. Ranges are ICU start and end indexes, counted in UTF-16 code units of the
 * searched text.
 */
#include "QuorlatSupport/Regex.h"

#include "QuorlatSupport/Unicode.h"

namespace QuorlatSupport {

Regex::Regex(std::string_view pattern, std::uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
    // On a compile error pattern_ stays empty, and unique_ptr frees the compiled pointer here.
    if (U_SUCCESS(status)) pattern_ = std::move(compiled);
}

std::unique_ptr<icu::RegexMatcher> Regex::matcher(const icu::UnicodeString& text) const {
    if (!pattern_) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    return m;
}

std::vector<Regex::Range> Regex::findAll(const icu::UnicodeString& text) const {
    std::vector<Range> out;
    auto m = matcher(text);
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    // Stops at the first ICU error and keeps the ranges found so far.
    while (m->find(status) && U_SUCCESS(status)) {
        std::int32_t s = m->start(status), e = m->end(status);
        if (U_FAILURE(status)) break;
        out.push_back({s, e});
    }
    return out;
}

std::optional<Regex::Range> Regex::firstMatch(const icu::UnicodeString& text) const {
    auto m = matcher(text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(status) || U_FAILURE(status)) return std::nullopt;
    std::int32_t s = m->start(status), e = m->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Range{s, e};
}

icu::UnicodeString Regex::replaceAll(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const {
    auto m = matcher(text);
    if (!m) return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = m->replaceAll(replacement, status);
    if (U_FAILURE(status)) return text;
    return out;
}

}  // namespace QuorlatSupport
