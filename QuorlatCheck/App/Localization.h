#pragma once
// Every text the application shows is looked up by key ("open.error.unreadable")
// in the interface's string table. The English table is compiled in from
// Texts/en.json. A key the table lacks gives the key itself. Safe from any
// thread: the table is read once and never changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace QuorlatCheck {

std::string localized(std::string_view key);

// A value for a placeholder of a format text.
using FormatArgument = std::variant<std::string, std::int64_t, double>;

// The text of `key` with its printf-style placeholders filled in:
// "%@" and "%s" (a text; numbers are written in decimal), "%d" "%i" "%ld"
// "%lld" (integers), "%u" "%x" "%o" (non-negative integers), "%f" "%e" "%g"
// with flags, width and precision (numbers, written with a decimal point
// whatever the process locale), positional forms ("%2$@") and "%%". A
// placeholder without a matching argument is left as written.
std::string localizedFormat(std::string_view key, const std::vector<FormatArgument>& arguments);
// The same over a format text itself.
std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace QuorlatCheck
