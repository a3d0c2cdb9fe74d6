#include "CheckCore/Records/FamilyRef.h"

#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/Hash.h"

namespace CheckCore {

std::string FamilyRef::description() const { return edition + ":" + library + ":" + id; }

std::optional<FamilyRef> FamilyRef::parse(std::string_view text) {
    // ":" is ASCII and never part of a longer UTF-8 sequence, so a byte
    // search finds the colons.
    const auto first = text.find(':');
    const auto last = text.rfind(':');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    FamilyRef ref{std::string(text.substr(0, first)), std::string(text.substr(first + 1, last - first - 1)),
                  std::string(text.substr(last + 1))};
    if (ref.edition.empty() || ref.library.empty() || ref.id.empty()) return std::nullopt;
    return ref;
}

bool FamilyRef::operator==(const FamilyRef& other) const {
    return QuorlatSupport::fieldEqual(edition, other.edition) && QuorlatSupport::fieldEqual(library, other.library) &&
           QuorlatSupport::fieldEqual(id, other.id);
}

std::size_t FamilyRef::hash() const {
    QuorlatSupport::Hasher h;
    h.add(edition);
    h.add(library);
    h.add(id);
    return h.value();
}

QuorlatSupport::Json toJSON(const FamilyRef& record) { return QuorlatSupport::Json(record.description()); }

FamilyRef fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyRef>) {
    const std::string text = QuorlatSupport::asString(json, "familyRef");
    if (auto ref = FamilyRef::parse(text)) return *ref;
    throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted, "Not a paper ref: " + text);
}

}  // namespace CheckCore
