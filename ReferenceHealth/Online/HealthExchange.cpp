#include "ReferenceHealth/Online/HealthExchange.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace ReferenceHealth {

std::size_t HealthRequest::hash() const {
    std::size_t h = std::hash<std::string>{}(url);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& [name, value] : headers) {
        mix(std::hash<std::string>{}(name));
        mix(std::hash<std::string>{}(value));
    }
    mix(static_cast<std::size_t>(service));
    return h;
}

std::string HealthResponse::lowercasedName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

HealthResponse::HealthResponse(int status, const std::map<std::string, std::string>& headers, std::string body)
    : status(status), body(std::move(body)) {
    for (const auto& [name, value] : headers) this->headers.try_emplace(lowercasedName(name), value);
}

std::optional<std::string> HealthResponse::header(std::string_view name) const {
    auto found = headers.find(lowercasedName(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<double> readDecimal(std::string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits may start the number: from_chars would also take "inf",
    // "nan" and a second sign.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> HealthResponse::number(std::string_view name) const {
    auto value = header(name);
    if (!value) return std::nullopt;
    return readDecimal(*value);
}

}  // namespace ReferenceHealth
