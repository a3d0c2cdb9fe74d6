/*
 * Folds every paragraph's text once, in the constructor, and keeps the results in the private
 * Folded record in paragraph order. Folding composes the text to NFC and then case-folds it, with
 * options chosen from the locale's language. Each query is trimmed of leading and trailing blanks
 * and folded the same way. Matching is then a plain substring search over the stored texts.
 */
#include "QuorlatCheck/Results/ParagraphFilter.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "QuorlatSupport/UTF8.h"

namespace QuorlatCheck {

namespace {

// A tab or any Unicode space separator (category Zs); line feeds and other controls are not blank,
// so trimming keeps them.
bool isBlank(char32_t c) { return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

}  // namespace

struct ParagraphFilter::Folded {
    // Replaced by the special-i exclusion only for Turkish and Azerbaijani locales, in the
    // constructor.
    std::uint32_t options = U_FOLD_CASE_DEFAULT;
    std::vector<icu::UnicodeString> texts;

    icu::UnicodeString fold(std::string_view text) const {
        icu::UnicodeString folded =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        // One spelling of each accented letter, so that a composed query
        // finds a decomposed text; the accents themselves stay.
        UErrorCode status = U_ZERO_ERROR;
        // If the NFC instance or the normalization fails, the text is still case-folded, just
        // uncomposed; no error leaves this method.
        if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
            icu::UnicodeString composed = nfc->normalize(folded, status);
            if (U_SUCCESS(status)) folded = composed;
        }
        return folded.foldCase(options);
    }
};

ParagraphFilter::ParagraphFilter(const std::vector<CheckCore::Paragraph>& paragraphs, std::string_view locale)
    : folded_(std::make_unique<Folded>()) {
    // The language subtag is the text before the first '-' or '_', or the whole tag if it has
    // neither: "tr-TR" gives "tr", "az_Latn" gives "az", and an empty locale gives "".
    const std::string_view language = locale.substr(0, locale.find_first_of("-_"));
    if (language == "tr" || language == "az") folded_->options = U_FOLD_CASE_EXCLUDE_SPECIAL_I;
    folded_->texts.reserve(paragraphs.size());
    // Each stored text sits at its paragraph's index, which is the position that matching returns
    // and matches takes.
    for (const auto& paragraph : paragraphs) folded_->texts.push_back(folded_->fold(paragraph.text));
}

ParagraphFilter::~ParagraphFilter() = default;
ParagraphFilter::ParagraphFilter(ParagraphFilter&&) noexcept = default;
ParagraphFilter& ParagraphFilter::operator=(ParagraphFilter&&) noexcept = default;

std::string ParagraphFilter::trimmed(std::string_view query) {
    std::size_t begin = 0, end = query.size();
    while (begin < end) {
        const auto decoded = QuorlatSupport::UTF8::decode(query, begin);
        if (!isBlank(decoded.scalar)) break;
        begin += decoded.length;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && QuorlatSupport::UTF8::isContinuation(static_cast<unsigned char>(query[start]))) --start;
        const auto decoded = QuorlatSupport::UTF8::decode(query, start);
        if (!isBlank(decoded.scalar)) break;
        end = start;
    }
    return std::string(query.substr(begin, end - begin));
}

std::vector<std::size_t> ParagraphFilter::matching(std::string_view query) const {
    std::vector<std::size_t> found;
    const std::string piece = trimmed(query);
    // A query that trims to nothing keeps every paragraph, as 0 to n-1.
    if (piece.empty()) {
        for (std::size_t i = 0; i < folded_->texts.size(); ++i) found.push_back(i);
        return found;
    }
    // The needle is folded once per call, with the same options as the stored texts.
    const icu::UnicodeString needle = folded_->fold(piece);
    for (std::size_t i = 0; i < folded_->texts.size(); ++i)
        if (folded_->texts[i].indexOf(needle) >= 0) found.push_back(i);
    return found;
}

bool ParagraphFilter::matches(std::size_t position, std::string_view query) const {
    // An out-of-range position is false even for a blank query.
    if (position >= folded_->texts.size()) return false;
    const std::string piece = trimmed(query);
    return piece.empty() || folded_->texts[position].indexOf(folded_->fold(piece)) >= 0;
}

}  // namespace QuorlatCheck
