#pragma once
// A text request: the papers this application asks its sibling
// applications for, one JSON file per request in "text/requests".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Records/FamilyRef.h"

namespace CheckCore {

struct FamilyTextRequest {
    static constexpr std::int64_t version = 1;

    struct Item {
        std::optional<FamilyRef> ref;
        std::optional<std::string> doi;  // never empty

        // An empty DOI counts as none; nothing when neither is left.
        static std::optional<Item> make(std::optional<FamilyRef> ref, std::optional<std::string> doi);

        bool operator==(const Item& other) const;
        std::size_t hash() const;
    };

    std::string id;
    FamilyDate::Date createdAt;
    std::vector<Item> papers;

    // The date is taken down to the whole second; nothing else is checked.
    FamilyTextRequest(std::string id, FamilyDate::Date createdAt, std::vector<Item> papers);

    // More than seven days after createdAt (exactly seven days is not stale).
    bool isStale(FamilyDate::Date at) const;

    bool operator==(const FamilyTextRequest& other) const;
    std::string encoded() const;
    static FamilyTextRequest decoded(std::string_view bytes);
};

}  // namespace CheckCore
