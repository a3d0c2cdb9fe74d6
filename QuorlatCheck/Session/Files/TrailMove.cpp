#include "QuorlatCheck/Session/Files/TrailMove.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CheckCore/Session/TrailLocks.h"
#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatSupport/AtomicFile.h"

namespace QuorlatCheck {

namespace fs = std::filesystem;
using CheckCore::Trail;
using CheckCore::TrailFile;
using QuorlatSupport::AtomicFile;

namespace {

// The text a path's lock is ordered by: the path with its links resolved
// as far as they exist, so that two names of one folder sort alike.
std::string orderText(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = fs::absolute(path, error);
    if (error) resolved = path;
    return resolved.lexically_normal().string();
}

// Holds the trail locks of both paths, taken in the order of their texts;
// a lock shared by both (one file under two names) is taken once.
class BothLocks {
public:
    BothLocks(const fs::path& a, const fs::path& b) {
        auto first = CheckCore::TrailLocks::forPath(a);
        auto second = CheckCore::TrailLocks::forPath(b);
        if (orderText(b) < orderText(a)) std::swap(first, second);
        first->lock();
        held_.push_back(first);
        if (second != first) {
            second->lock();
            held_.push_back(second);
        }
    }
    ~BothLocks() {
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->unlock();
    }
    BothLocks(const BothLocks&) = delete;
    BothLocks& operator=(const BothLocks&) = delete;

private:
    std::vector<std::shared_ptr<std::mutex>> held_;
};

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    if (!error) return same;
    // One of them is missing: the same name still means the same file.
    return a.lexically_normal() == b.lexically_normal();
}

std::optional<std::string> readBack(const fs::path& path) {
    try {
        return AtomicFile::read(path);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

TrailMove::Outcome TrailMove::move(const fs::path& from, const fs::path& to) {
    BothLocks locks(from, to);
    if (sameFile(from, to)) return Outcome::nothingToMove;

    // Only a clean trail is carried over: one whose reading dropped
    // something would lose that part when the old file is deleted.
    const TrailFile::Loaded old = TrailFile(from).load();
    if (old.state != TrailFile::State::clean || !old.trail) return Outcome::nothingToMove;

    const TrailFile::Loaded beside = TrailFile(to).load();
    Trail toWrite;
    Outcome outcome = Outcome::moved;
    switch (beside.state) {
        case TrailFile::State::absent: toWrite = *old.trail; break;
        case TrailFile::State::clean:
            toWrite = beside.trail->merged(*old.trail);
            outcome = Outcome::merged;
            break;
        case TrailFile::State::repaired:
        case TrailFile::State::unreadable:
        case TrailFile::State::newerSchema:
            throw Error(Failure::besideUnreadable,
                        to.string() + " is not an audit trail this version can keep; nothing was moved");
    }

    std::string bytes;
    try {
        bytes = toWrite.encoded();
    } catch (const std::exception& e) {
        throw Error(Failure::writeFailed, std::string("the trail could not be encoded: ") + e.what());
    }
    try {
        AtomicFile::write(to, bytes);
    } catch (const std::exception& e) {
        throw Error(Failure::writeFailed, to.string() + " could not be written: " + e.what());
    }
    if (readBack(to) != bytes) {
        throw Error(Failure::writeFailed, to.string() + " does not read back as written; the old trail is kept");
    }
    std::error_code ignored;
    fs::remove(from, ignored);
    return outcome;
}

const char* caseName(TrailMove::Outcome outcome) noexcept {
    switch (outcome) {
        case TrailMove::Outcome::nothingToMove: return "nothingToMove";
        case TrailMove::Outcome::moved: return "moved";
        case TrailMove::Outcome::merged: return "merged";
    }
    return "nothingToMove";
}

const char* caseName(TrailMove::Failure failure) noexcept {
    switch (failure) {
        case TrailMove::Failure::besideUnreadable: return "besideUnreadable";
        case TrailMove::Failure::writeFailed: return "writeFailed";
    }
    return "writeFailed";
}

}  // namespace QuorlatCheck
