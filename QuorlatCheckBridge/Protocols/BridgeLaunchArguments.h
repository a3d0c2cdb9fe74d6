#pragma once
// Launch flags both the application and its update plug-in read, by one
// rule: the value of a flag is the argument that follows its first
// occurrence after the program path; none when the flag is missing or last.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheckBridge {

inline constexpr char feedOverrideFlag[] = "-QuorlatCheckUpdateFeedOverride";
inline constexpr char autoStartFlag[] = "-QuorlatCheckUpdateAutoStart";

inline std::optional<std::string> launchArgument(const std::vector<std::string>& arguments, std::string_view flag) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != flag) continue;
        if (i + 1 < arguments.size()) return arguments[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace QuorlatCheckBridge
