#pragma once
// The error of the exchange files of a version this side does not know.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

enum class FamilyFormatFailure { unknownVersion };
using QuorlatSupport::caseName;

class FamilyFormatError : public QuorlatSupport::Error<FamilyFormatFailure> {
public:
    // The version found, or nothing when the file has none.
    explicit FamilyFormatError(std::optional<std::int64_t> version);
    const std::optional<std::int64_t>& version() const noexcept { return version_; }
    bool operator==(const FamilyFormatError& other) const { return version_ == other.version_; }

    // Reads "version" of a file's object; throws this error unless it is
    // `expected`, JsonError typeMismatch when it is not an integer.
    static void check(const QuorlatSupport::Json& object, std::int64_t expected);

private:
    std::optional<std::int64_t> version_;
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::FamilyFormatFailure> {
    using V = CheckCore::FamilyFormatFailure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::unknownVersion, "unknownVersion"},
    }};
};
