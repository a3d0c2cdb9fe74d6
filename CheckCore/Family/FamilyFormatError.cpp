/*
 * Builds the unknown-version error, whose message names the version found or says the file has
 * none. It also checks a file object's optional integer "version" against the expected value,
 * throwing when the value differs or is absent.
 */
#include "CheckCore/Family/FamilyFormatError.h"
#include "QuorlatSupport/Json.h"

#include <string>

namespace CheckCore {

FamilyFormatError::FamilyFormatError(std::optional<std::int64_t> version)
    : QuorlatSupport::Error<FamilyFormatFailure>(
          FamilyFormatFailure::unknownVersion,
          version ? "Unknown version " + std::to_string(*version) : std::string("No version")),
      version_(version) {}

void FamilyFormatError::check(const QuorlatSupport::Json& object, std::int64_t expected) {
    const QuorlatSupport::JsonReader reader(object, "file");
    const auto found = reader.optionalInteger("version");
    if (found != expected) throw FamilyFormatError(found);
}

}  // namespace CheckCore
