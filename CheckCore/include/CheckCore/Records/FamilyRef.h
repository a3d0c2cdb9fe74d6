#pragma once
// The reference to a paper in a sibling application's library: edition,
// library and identifier. Written as one text, "edition:library:id".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace CheckCore {

struct FamilyRef {
    std::string edition;
    std::string library;
    std::string id;

    // The text form: edition + ":" + library + ":" + id.
    std::string description() const;

    // Parses the text form. The edition is the text before the first colon,
    // the identifier the text after the last colon and the library whatever
    // lies between (it may hold colons itself, so every reference whose
    // edition and identifier hold no colon reads back unchanged). Nothing
    // when there are fewer than two colons or a part is empty.
    static std::optional<FamilyRef> parse(std::string_view text);

    bool operator==(const FamilyRef& other) const;
    std::size_t hash() const;
};

}  // namespace CheckCore
