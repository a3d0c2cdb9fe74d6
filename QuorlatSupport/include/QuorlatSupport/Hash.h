#pragma once
// Hash combining for records whose equality takes every field in order.
// Hash values are never stored, so the mixing only needs to be good, not
// stable across versions.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatSupport {

class Hasher {
public:
    void combine(std::size_t h) noexcept { state_ ^= h + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
    void add(bool v) noexcept { combine(v ? 0x51 : 0x50); }
    void add(std::int64_t v) noexcept { combine(std::hash<std::int64_t>{}(v)); }
    void add(int v) noexcept { add(static_cast<std::int64_t>(v)); }
    // Numbers compare by value: both zeros hash alike.
    void add(double v) noexcept { combine(std::hash<double>{}(v == 0.0 ? 0.0 : v)); }
    // Texts compare by canonical equivalence, so hash their canonical form.
    void add(const std::string& v) { combine(canonicalHash(v)); }
    template <typename T>
    void add(const std::optional<T>& v) {
        if (v) {
            combine(1);
            add(*v);
        } else {
            combine(0);
        }
    }
    template <typename T>
    void add(const std::vector<T>& v) {
        combine(v.size());
        for (const auto& e : v) add(e);
    }
    // Records provide hash().
    template <typename T>
    auto add(const T& v) -> decltype(v.hash(), void()) {
        combine(v.hash());
    }

    std::size_t value() const noexcept { return state_; }

private:
    std::size_t state_ = 0xcbf29ce484222325ULL;
};

// Equality helpers: texts by canonical equivalence, numbers by value.
inline bool fieldEqual(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }
inline bool fieldEqual(double a, double b) noexcept { return a == b; }
inline bool fieldEqual(std::int64_t a, std::int64_t b) noexcept { return a == b; }
inline bool fieldEqual(bool a, bool b) noexcept { return a == b; }
template <typename T>
auto fieldEqual(const T& a, const T& b) -> decltype(a == b) {
    return a == b;
}
template <typename T>
bool fieldEqual(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || fieldEqual(*a, *b);
}
template <typename T>
bool fieldEqual(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!fieldEqual(a[i], b[i])) return false;
    return true;
}

}  // namespace QuorlatSupport
