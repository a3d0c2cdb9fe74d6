#pragma once
// Percent-encoding of every value the health run puts into a request
// address: only the unreserved characters of RFC 3986 stay as they are.

#include <string>
#include <string_view>

namespace ReferenceHealth {

// "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_", "~".
bool isUnreserved(char c) noexcept;

// Every byte outside the unreserved characters as "%XX" (upper-case hex),
// so ":", "/", ",", "|", "&", "=", "+", "?" and blanks are encoded too, and
// non-ASCII letters as their UTF-8 bytes.
std::string percentEncoded(std::string_view text);

// A DOI as address path segments: its slashes stay separators, every piece
// between them is percent-encoded, and a piece that is exactly "." or ".."
// is encoded as well, so that no DOI can climb to another path.
std::string pathEncodedDOI(std::string_view doi);

}  // namespace ReferenceHealth
