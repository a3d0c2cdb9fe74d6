/*
 * Keeps one process-wide answer source behind a mutex. Readers get a copy of the function, so
 * calling it happens outside the lock.
 */
#include "QuorlatCheck/OwnKey/CachedUpdateAnswer.h"

#include <mutex>

namespace QuorlatCheck {

namespace {

std::mutex sourceLock;

CachedUpdateAnswerSource& source() {
    static CachedUpdateAnswerSource kept = [] { return std::optional<CachedUpdateAnswer>(); };
    return kept;
}

}  // namespace

CachedUpdateAnswerSource cachedUpdateAnswer() {
    std::lock_guard guard(sourceLock);
    return source();
}

void setCachedUpdateAnswer(CachedUpdateAnswerSource next) {
    std::lock_guard guard(sourceLock);
    // An empty function is replaced by one that returns none, so cachedUpdateAnswer() always hands
    // back something callable.
    source() = next ? std::move(next) : [] { return std::optional<CachedUpdateAnswer>(); };
}

}  // namespace QuorlatCheck
