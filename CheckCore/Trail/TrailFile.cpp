#include "CheckCore/Trail/TrailFile.h"

#include "ReferenceHealth/Support/AtomicFile.h"

namespace CheckCore {

TrailFile::TrailFile(std::filesystem::path path) : path_(std::move(path)) {}

TrailFile TrailFile::forManuscript(const std::filesystem::path& manuscript) {
    return TrailFile(Trail::fileURL(manuscript));
}

TrailFile::Loaded TrailFile::load() const {
    Loaded loaded;
    std::optional<std::string> bytes;
    try {
        bytes = Support::AtomicFile::read(path_);
    } catch (const Support::FailureBase& e) {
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
    } catch (const Support::JsonError& e) {
        loaded.state = State::unreadable;
        loaded.problems.push_back(e.what());
    }
    return loaded;
}

TrailFile::Saved TrailFile::save(const Trail& trail) {
    const std::string bytes = trail.encoded();
    Saved saved;
    if (!written_ && load().mustMoveAside()) saved.movedAside = Support::AtomicFile::moveAside(path_);
    Support::AtomicFile::write(path_, bytes);
    written_ = true;
    return saved;
}

}  // namespace CheckCore
