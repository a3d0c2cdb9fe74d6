#include "ReferenceHealth/Model/Notice.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Model/JSONForms.h"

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

std::vector<Notice::Kind> Notice::allKinds() { return QuorlatSupport::allCases<Kind>(); }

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

QuorlatSupport::Json levelJSON(Notice::Level level) { return QuorlatSupport::Json(rawValue(level)); }

Notice::Level levelFromJSON(const QuorlatSupport::Json& json, std::string_view what) {
    const std::int64_t raw = QuorlatSupport::asInteger(json, what);
    if (auto level = levelFromRawValue(raw)) return *level;
    throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                    std::string(what) + ": no notice level " + std::to_string(raw));
}

namespace {

constexpr auto noticeFields = QuorlatSupport::recordFields(
    "Notice", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("kind", &Notice::kind),
    QuorlatSupport::field("label", &Notice::label), QuorlatSupport::field("date", &Notice::date),
    QuorlatSupport::field("noticeDOI", &Notice::noticeDOI), QuorlatSupport::field("sources", &Notice::sources),
    QuorlatSupport::field("recordIDs", &Notice::recordIDs), QuorlatSupport::field("otherKinds", &Notice::otherKinds));

}  // namespace

QuorlatSupport::Json toJSON(const Notice& record) { return noticeFields.toJSON(record); }
Notice fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Notice>) { return noticeFields.fromJSON(json); }
bool Notice::operator==(const Notice& o) const { return noticeFields.equal(*this, o); }
std::size_t Notice::hash() const { return noticeFields.hash(*this); }

}  // namespace ReferenceHealth
