#pragma once
// A random identifier, written as upper-case hexadecimal in five hyphenated
// groups ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), the form the work folders
// and the recent entries use.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

class UUID {
public:
    // A new random identifier (version 4).
    static UUID random();
    // Reads the hyphenated form in either case; nothing for anything else.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes{};
};

}  // namespace QuorlatCheck
