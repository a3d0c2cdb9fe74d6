#pragma once
// Cancellation of blocking work. Long operations take a std::stop_token and
// throw QuorlatSupport::Cancelled when it is requested; callers let it propagate
// (it is never turned into a result, a failure case or a judgment).

#include <stdexcept>
#include <stop_token>

namespace QuorlatSupport {

class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw Cancelled();
}

}  // namespace QuorlatSupport
