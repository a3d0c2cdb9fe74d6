#pragma once
// Percent-encoding of texts put into addresses and its reverse: only the
// unreserved characters of RFC 3986 stay as they are.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatSupport {

// "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_", "~".
bool isUnreserved(char c) noexcept;

// Every byte outside the unreserved characters as "%XX" (upper-case hex),
// so ":", "/", ",", "|", "&", "=", "+", "?" and blanks are encoded too, and
// non-ASCII letters as their UTF-8 bytes.
std::string percentEncoded(std::string_view text);

// Every "%XX" (either case of hex) as its byte; nothing when an escape is
// cut short or not hex. The bytes are not checked to be UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace QuorlatSupport
