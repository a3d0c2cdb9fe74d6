#pragma once
// One error discipline for the whole project: every type that can fail
// declares a nested `enum class Failure` and throws `QuorlatSupport::Error<Failure>`,
// which carries the case and a human-readable message. Callers catch the
// specific instantiation and map the case to a user-facing key or an issue.

#include <stdexcept>
#include <string>

#include "QuorlatSupport/RawValue.h"

namespace QuorlatSupport {

// Common base so generic code (the probe, logging) can report any failure
// with its case name.
class FailureBase : public std::runtime_error {
public:
    FailureBase(std::string caseName, const std::string& message)
        : std::runtime_error(message), caseName_(std::move(caseName)) {}
    const std::string& caseName() const noexcept { return caseName_; }

private:
    std::string caseName_;
};

namespace detail {
// A Failure enumeration's case names are its raw values (RawValues<Failure>,
// beside the enumeration); caseName() is QuorlatSupport's, made visible in
// the enumeration's own namespace.
template <typename FailureEnum>
std::string failureCaseName(FailureEnum failure) {
    return caseName(failure);
}
}  // namespace detail

template <typename FailureEnum>
class Error : public FailureBase {
public:
    Error(FailureEnum failure, const std::string& message)
        : FailureBase(detail::failureCaseName(failure), message), failure_(failure) {}
    FailureEnum failure() const noexcept { return failure_; }

private:
    FailureEnum failure_;
};

}  // namespace QuorlatSupport
