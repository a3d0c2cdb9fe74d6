#pragma once
// Every text the application shows is looked up by key ("open.error.unreadable")
// in the table of the interface language in force (UILanguage), and every
// number, date and size it shows is written in that language's locale. The
// tables are compiled in from Texts/<code>.json. A key the table lacks gives
// the key itself; there is no fall-back to another language's table. Safe
// from any thread: the state is copied out under its lock, the lookup and
// formatting happen outside it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace QuorlatCheck {

std::string localized(std::string_view key);

// A value for a placeholder of a format text.
using FormatArgument = std::variant<std::string, std::int64_t, double>;

// The text of `key` with its printf-style placeholders filled in, in the
// interface locale: "%@" and "%s" (a text; numbers are written in decimal),
// "%d" "%i" "%ld" "%lld" (integers), "%u" "%x" "%o" (non-negative integers),
// "%f" "%e" "%g" with flags, width and precision (numbers), positional forms
// ("%2$@") and "%%". Decimal numbers take the locale's digits and decimal
// separator whatever the process locale. A placeholder without a matching
// argument is left as written.
std::string localizedFormat(std::string_view key, const std::vector<FormatArgument>& arguments);
// The same over a format text itself, in the given locale (a BCP 47 tag);
// without one, with ASCII digits and a decimal point.
std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments);
std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments, std::string_view locale);

// The text of `key` read as inline Markdown, as escaped rich text for a
// label (Qt::RichText): emphasis, strong text, code and links; line breaks
// kept. A text that does not parse is shown as written, without markup.
std::string localizedMarkdown(std::string_view key);

// A point in time with an abbreviated date and a short time, in the
// interface locale and the system's time zone.
std::string formattedDateTime(std::chrono::system_clock::time_point when);

// A file size in decimal units in the interface locale ("2.5 GB"); zero is
// the table's word for it ("format.bytes.zero").
std::string formattedByteCount(std::int64_t bytes);

}  // namespace QuorlatCheck
