#pragma once
// Percent-encoding of every value the health run puts into a request
// address (the shared encoder), and DOIs as address paths.

#include <string>
#include <string_view>

#include "QuorlatSupport/PercentEncoding.h"

namespace ReferenceHealth {

using QuorlatSupport::isUnreserved;
using QuorlatSupport::percentEncoded;

// A DOI as address path segments: its slashes stay separators, every piece
// between them is percent-encoded, and a piece that is exactly "." or ".."
// is encoded as well, so that no DOI can climb to another path.
std::string pathEncodedDOI(std::string_view doi);

}  // namespace ReferenceHealth
