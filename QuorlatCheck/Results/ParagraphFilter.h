#pragma once
// The paper search's filter: the paragraphs whose text holds the query as
// one piece, compared without regard to case in the interface locale
// (accents, width and punctuation count: "resume" does not find "résumé"),
// in their given order. The query is trimmed of tabs and blanks (every
// space separator), not of line breaks; a blank query keeps every
// paragraph. Each paragraph is folded once, when the filter is made; each
// query is then a plain scan.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Records/PaperText.h"

namespace QuorlatCheck {

class ParagraphFilter {
public:
    // `locale`: the interface locale (a BCP 47 tag); Turkish and Azerbaijani
    // fold the dotted and dotless i their own way.
    ParagraphFilter(const std::vector<CheckCore::Paragraph>& paragraphs, std::string_view locale);
    ~ParagraphFilter();
    ParagraphFilter(ParagraphFilter&&) noexcept;
    ParagraphFilter& operator=(ParagraphFilter&&) noexcept;

    // The positions of the paragraphs that match, ascending.
    std::vector<std::size_t> matching(std::string_view query) const;
    bool matches(std::size_t position, std::string_view query) const;

    // The query as it is searched for: trimmed of tabs and space separators.
    static std::string trimmed(std::string_view query);

private:
    struct Folded;
    std::unique_ptr<Folded> folded_;
};

}  // namespace QuorlatCheck
