#pragma once
// The update client's phases and origins, and the plug-in's event codes.

#include <cstdint>
#include <optional>
#include <string>

namespace QuorlatCheck {

// The plug-in's events (see QuorlatCheckBridgeProtocols.h).
enum class BridgeUpdateEvent : std::int64_t {
    checking = 0,
    found = 1,
    downloading = 2,
    extracting = 3,
    installing = 4,
    failed = 5,
    upToDate = 6,
};
std::optional<BridgeUpdateEvent> bridgeUpdateEvent(std::int64_t code) noexcept;

namespace UpdateFlow {

// Where a start came from: the user's check (a found update waits for the
// user) or an update the maker's server announced (installed at once).
enum class Origin { checkForUpdates, update };
const char* caseName(Origin origin) noexcept;
// "check" gives checkForUpdates; a value that reads as true ("true", "yes",
// "1", any letter case) gives update; anything else none.
std::optional<Origin> originOfLaunchValue(const std::optional<std::string>& value);

struct Phase {
    enum class Kind { available, downloading, extracting, failed, idle, checking, installing, upToDate };
    Kind kind = Kind::idle;
    std::string version;                 // available
    std::optional<double> fraction;      // downloading, extracting: in 0...1
    std::optional<std::string> message;  // failed

    bool operator==(const Phase&) const = default;

    static Phase idle() { return {}; }
    static Phase checking() { return {Kind::checking, {}, {}, {}}; }
    static Phase installing() { return {Kind::installing, {}, {}, {}}; }
    static Phase upToDate() { return {Kind::upToDate, {}, {}, {}}; }
    static Phase available(std::string version) { return {Kind::available, std::move(version), {}, {}}; }
    static Phase downloading(std::optional<double> fraction) { return {Kind::downloading, {}, fraction, {}}; }
    static Phase extracting(std::optional<double> fraction) { return {Kind::extracting, {}, fraction, {}}; }
    static Phase failed(std::optional<std::string> message) { return {Kind::failed, {}, {}, std::move(message)}; }

    // The case name with its payload in parentheses: "downloading(0.5)",
    // "available(2.1)", "failed(nil)", "idle".
    std::string text() const;
};

}  // namespace UpdateFlow

}  // namespace QuorlatCheck
