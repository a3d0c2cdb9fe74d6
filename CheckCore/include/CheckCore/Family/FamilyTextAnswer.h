#pragma once
// A sibling edition's answer to one text request, in
// "text/<edition>/answers/<request>.json".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Records/FamilyRef.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct FamilyTextAnswer {
    static constexpr std::int64_t version = 1;

    enum class Status { ready, pending, notOnDevice, noPDF, notInLibrary, unreadable, tooLarge };

    struct Item {
        std::int64_t index = 0;  // position in the request's papers
        std::optional<FamilyRef> ref;
        std::optional<std::string> doi;
        Status status = Status::pending;
        std::optional<std::string> file;         // the paper-text file, relative to the edition's folder
        std::optional<std::string> contentSha1;  // 40 lower-case hexadecimal digits

        bool operator==(const Item& other) const;
        std::size_t hash() const;
    };

    std::string request;
    std::string edition;
    FamilyDate::Date updatedAt;
    bool complete = false;
    std::vector<Item> papers;

    // The date is taken down to the whole second.
    FamilyTextAnswer(std::string request, std::string edition, FamilyDate::Date updatedAt, bool complete,
                     std::vector<Item> papers);

    bool operator==(const FamilyTextAnswer& other) const;
    std::string encoded() const;
    static FamilyTextAnswer decoded(std::string_view bytes);
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::FamilyTextAnswer::Status> {
    using S = CheckCore::FamilyTextAnswer::Status;
    static constexpr std::array<std::pair<S, std::string_view>, 7> table{{
        {S::ready, "ready"},
        {S::pending, "pending"},
        {S::notOnDevice, "notOnDevice"},
        {S::noPDF, "noPDF"},
        {S::notInLibrary, "notInLibrary"},
        {S::unreadable, "unreadable"},
        {S::tooLarge, "tooLarge"},
    }};
};
