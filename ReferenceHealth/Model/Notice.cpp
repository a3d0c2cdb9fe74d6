#include "ReferenceHealth/Model/Notice.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace ReferenceHealth {

Notice::Level Notice::level(Kind kind) noexcept {
    switch (kind) {
        case Kind::retraction:
        case Kind::withdrawal:
        case Kind::removal: return Level::retraction;
        case Kind::partialRetraction:
        case Kind::expressionOfConcern: return Level::concern;
        case Kind::correction:
        case Kind::erratum:
        case Kind::corrigendum:
        case Kind::addendum:
        case Kind::clarification: return Level::correction;
    }
    return Level::correction;
}

std::vector<Notice::Kind> Notice::allKinds() { return Support::allCases<Kind>(); }

std::optional<std::string> Notice::link(std::string_view doiResolverBase) const {
    if (!noticeDOI) return std::nullopt;
    return std::string(doiResolverBase) + *noticeDOI;
}

std::optional<Notice::Level> levelFromRawValue(std::int64_t raw) noexcept {
    switch (raw) {
        case 1: return Notice::Level::correction;
        case 2: return Notice::Level::concern;
        case 3: return Notice::Level::retraction;
        default: return std::nullopt;
    }
}

Support::Json levelJSON(Notice::Level level) { return Support::Json(rawValue(level)); }

Notice::Level levelFromJSON(const Support::Json& json, std::string_view what) {
    const std::int64_t raw = Support::asInteger(json, what);
    if (auto level = levelFromRawValue(raw)) return *level;
    throw Support::JsonError(Support::JsonFailure::dataCorrupted,
                             std::string(what) + ": no notice level " + std::to_string(raw));
}

namespace {

constexpr auto noticeFields = Support::recordFields(
    "Notice", Support::NestedErrors::asIs, Support::field("kind", &Notice::kind),
    Support::field("label", &Notice::label), Support::field("date", &Notice::date),
    Support::field("noticeDOI", &Notice::noticeDOI), Support::field("sources", &Notice::sources),
    Support::field("recordIDs", &Notice::recordIDs), Support::field("otherKinds", &Notice::otherKinds));

}  // namespace

Support::Json Notice::toJSON() const { return noticeFields.toJSON(*this); }
Notice Notice::fromJSON(const Support::Json& json) { return noticeFields.fromJSON(json); }
bool Notice::operator==(const Notice& o) const { return noticeFields.equal(*this, o); }
std::size_t Notice::hash() const { return noticeFields.hash(*this); }

}  // namespace ReferenceHealth
