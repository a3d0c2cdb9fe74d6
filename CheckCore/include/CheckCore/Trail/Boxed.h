#pragma once
// An optional value kept on the heap: one pointer wide, whether present or
// not. The trail's records use it for the members most checks leave out (a
// model's answer, signals, carried-over records, hashes), so that a trail of
// many checks takes little more memory than its checks say. It reads,
// assigns and compares as std::optional<T> does, and converts to and from
// it; copying copies the value.

#include <compare>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace CheckCore {

template <typename T>
class Boxed {
public:
    using value_type = T;

    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}
    Boxed(const T& value) : value_(std::make_unique<T>(value)) {}
    Boxed(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(const std::optional<T>& value) {
        if (value) value_ = std::make_unique<T>(*value);
    }
    Boxed(std::optional<T>&& value) {
        if (value) value_ = std::make_unique<T>(std::move(*value));
    }
    // Anything T is made from ("text" for a string).
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) Boxed(U&& value)
        : value_(std::make_unique<T>(std::forward<U>(value))) {}

    Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    ~Boxed() = default;

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    T& value() & {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    const T& value() const& {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <typename U>
    T value_or(U&& fallback) const& {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() noexcept { value_.reset(); }
    template <typename... Arguments>
    T& emplace(Arguments&&... arguments) {
        value_ = std::make_unique<T>(std::forward<Arguments>(arguments)...);
        return *value_;
    }

    operator std::optional<T>() const& { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    operator std::optional<T>() && { return value_ ? std::optional<T>(std::move(*value_)) : std::nullopt; }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        if (!a || !b) return !a && !b;
        return *a == *b;
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const Boxed& a, const std::optional<T>& b) {
        if (!a || !b) return !a && !b;
        return *a == *b;
    }
    template <typename U>
    requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::optional<T>> && !std::is_same_v<U, std::nullopt_t> &&
             requires(const T& t, const U& u) { t == u; }) friend bool
    operator==(const Boxed& a, const U& b) {
        return a && *a == b;
    }

private:
    std::unique_ptr<T> value_;
};

}  // namespace CheckCore
