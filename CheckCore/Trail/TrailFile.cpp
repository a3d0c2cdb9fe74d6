#include "CheckCore/Trail/TrailFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "QuorlatSupport/AtomicFile.h"

namespace CheckCore {

TrailFile::TrailFile(std::filesystem::path path) : path_(std::move(path)) {}

TrailFile TrailFile::forManuscript(const std::filesystem::path& manuscript) {
    return TrailFile(Trail::fileURL(manuscript));
}

TrailFile::Loaded TrailFile::load() const {
    Loaded loaded;
    std::optional<std::string> bytes;
    try {
        bytes = QuorlatSupport::AtomicFile::read(path_);
    } catch (const QuorlatSupport::FailureBase& e) {
        loaded.state = State::unreadable;
        loaded.problems.push_back(e.what());
        return loaded;
    }
    if (!bytes) return loaded;
    try {
        Trail::Reading reading = Trail::read(*bytes);
        loaded.state = reading.clean() ? State::clean : State::repaired;
        loaded.problems = std::move(reading.repairs);
        loaded.trail = std::move(reading.trail);
    } catch (const Trail::NewerSchemaError& e) {
        loaded.state = State::newerSchema;
        loaded.version = e.version();
        loaded.problems.push_back(e.what());
    } catch (const QuorlatSupport::JsonError& e) {
        loaded.state = State::unreadable;
        loaded.problems.push_back(e.what());
    }
    return loaded;
}

std::optional<TrailFile::Fingerprint> TrailFile::fingerprint() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) return Fingerprint{};
        return std::nullopt;
    }
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
    };
    return Fingerprint{true,
                       static_cast<std::int64_t>(st.st_dev),
                       static_cast<std::int64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size),
                       nanoseconds(st.st_mtim),
                       nanoseconds(st.st_ctim)};
}

void TrailFile::examine() {
    examined_.reset();
    const auto before = fingerprint();
    const bool moveAside = load().mustMoveAside();
    // A file that changed while it was read is examined again at the write.
    if (before && fingerprint() == before) examined_.emplace(*before, moveAside);
}

TrailFile::Saved TrailFile::save(const Trail& trail) {
    const std::string bytes = trail.encoded();
    Saved saved;
    if (!written_) {
        const auto now = fingerprint();
        const bool moveAside =
            examined_ && now && *now == examined_->first ? examined_->second : load().mustMoveAside();
        if (moveAside) saved.movedAside = QuorlatSupport::AtomicFile::moveAside(path_);
    }
    QuorlatSupport::AtomicFile::write(path_, bytes);
    written_ = true;
    examined_.reset();
    return saved;
}

}  // namespace CheckCore
