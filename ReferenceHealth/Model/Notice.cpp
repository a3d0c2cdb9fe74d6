#include "ReferenceHealth/Model/Notice.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

Notice::Level Notice::level(Kind kind) noexcept {
    switch (kind) {
        case Kind::retraction:
        case Kind::withdrawal:
        case Kind::removal:
            return Level::retraction;
        case Kind::partialRetraction:
        case Kind::expressionOfConcern:
            return Level::concern;
        case Kind::correction:
        case Kind::erratum:
        case Kind::corrigendum:
        case Kind::addendum:
        case Kind::clarification:
            return Level::correction;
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

Support::Json Notice::toJSON() const {
    Support::Json j = Support::Json::object();
    j["kind"] = Support::rawValueJSON(kind);
    Support::putOptional(j, "label", label);
    Support::putOptional(j, "date", date);
    Support::putOptional(j, "noticeDOI", noticeDOI);
    j["sources"] = sources;
    j["recordIDs"] = recordIDs;
    Support::Json others = Support::Json::array();
    for (Kind k : otherKinds) others.push_back(Support::rawValueJSON(k));
    j["otherKinds"] = std::move(others);
    return j;
}

Notice Notice::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Notice");
    Notice n;
    n.kind = Support::rawValueFromJSON<Kind>(r.require("kind"), r.where("kind"));
    n.label = r.optionalString("label");
    n.date = r.optionalString("date");
    n.noticeDOI = r.optionalString("noticeDOI");
    n.sources = r.strings("sources");
    n.recordIDs = r.strings("recordIDs");
    const std::string where = r.where("otherKinds");
    n.otherKinds = r.list<Kind>("otherKinds", [&](const Support::Json& e) {
        return Support::rawValueFromJSON<Kind>(e, where);
    });
    return n;
}

bool Notice::operator==(const Notice& o) const {
    using Support::fieldEqual;
    return kind == o.kind && fieldEqual(label, o.label) && fieldEqual(date, o.date) &&
           fieldEqual(noticeDOI, o.noticeDOI) && fieldEqual(sources, o.sources) &&
           fieldEqual(recordIDs, o.recordIDs) && otherKinds == o.otherKinds;
}

std::size_t Notice::hash() const {
    Support::Hasher h;
    h.add(static_cast<std::int64_t>(kind));
    h.add(label);
    h.add(date);
    h.add(noticeDOI);
    h.add(sources);
    h.add(recordIDs);
    h.combine(otherKinds.size());
    for (Kind k : otherKinds) h.add(static_cast<std::int64_t>(k));
    return h.value();
}

}  // namespace ReferenceHealth
