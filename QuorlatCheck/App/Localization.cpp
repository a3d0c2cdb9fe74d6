/*
 * Looks texts up in the interface language's table, giving back the key when it is missing, and
 * fills printf-style placeholders with its own parser. Each directive's flags, width and precision
 * are rebuilt and passed with its conversion letter to fmt::sprintf, with the argument turned into
 * the one type that letter wants; length modifiers are dropped. Decimal results then pass through
 * LocaleFormatting::number, while hexadecimal and octal stay ASCII.
 */
#include "QuorlatCheck/App/Localization.h"

#include <fmt/printf.h>
#include <cmath>
#include <optional>

#include "QuorlatCheck/Language/InlineMarkdown.h"
#include "QuorlatCheck/Language/LocaleFormatting.h"
#include "QuorlatCheck/Language/UILanguage.h"

namespace QuorlatCheck {

std::string localized(std::string_view key) {
    // Holding the shared pointer keeps this table alive while the found text is copied out.
    const std::shared_ptr<const TextTable> table = UILanguage::table();
    if (auto it = table->find(key); it != table->end()) return it->second;
    return std::string(key);
}

std::string localizedFormat(std::string_view key, const std::vector<FormatArgument>& arguments) {
    const std::string format = localized(key);
    return formatText(format, arguments, UILanguage::locale());
}

std::string localizedMarkdown(std::string_view key) {
    const std::string text = localized(key);
    if (std::optional<std::string> rich = inlineMarkdownRichText(text)) return std::move(*rich);
    return plainRichText(text);
}

std::string formattedDateTime(std::chrono::system_clock::time_point when) {
    return LocaleFormatting::dateTime(when, UILanguage::locale());
}

std::string formattedByteCount(std::int64_t bytes) {
    // Only a zero count hands over the table's word; any other size passes an empty text.
    const std::string zero = bytes == 0 ? localized("format.bytes.zero") : std::string();
    return LocaleFormatting::byteCount(bytes, UILanguage::locale(), zero);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string asText(const FormatArgument& argument) {
    if (auto text = std::get_if<std::string>(&argument)) return *text;
    if (auto integer = std::get_if<std::int64_t>(&argument)) return std::to_string(*integer);
    return fmt::format("{}", std::get<double>(argument));
}

std::int64_t asInteger(const FormatArgument& argument) {
    if (auto integer = std::get_if<std::int64_t>(&argument)) return *integer;
    if (auto number = std::get_if<double>(&argument)) {
        // NaN, infinities and values beyond about ±9.2e18 (just under 2^63) give 0 instead of an
        // out-of-range conversion; others truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(*number) || std::fabs(*number) > 9.2e18) return 0;
        return static_cast<std::int64_t>(*number);
    }
    return 0;
}

double asNumber(const FormatArgument& argument) {
    if (auto number = std::get_if<double>(&argument)) return *number;
    if (auto integer = std::get_if<std::int64_t>(&argument)) return static_cast<double>(*integer);
    return 0.0;
}

}  // namespace

std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments) {
    return formatText(format, arguments, {});
}

std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments, std::string_view locale) {
    const auto inLocale = [&](std::string ascii) {
        return locale.empty() ? ascii : LocaleFormatting::number(ascii, locale);
    };
    std::string out;
    std::size_t next = 0;  // the argument of the next placeholder without a position
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[position$][flags][width][.precision][length]conversion
        std::size_t j = i + 1;
        std::optional<std::size_t> position;
        std::size_t k = j;
        while (k < format.size() && isDigit(format[k])) ++k;
        // Digits count as a position only when a '$' follows them; otherwise j stays put and they
        // are read again below as the width.
        if (k > j && k < format.size() && format[k] == '$') {
            position = std::stoul(std::string(format.substr(j, k - j)));
            j = k + 1;
        }
        std::string directive = "%";
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            directive += format[j++];
        while (j < format.size() && isDigit(format[j])) directive += format[j++];
        if (j < format.size() && format[j] == '.') {
            directive += format[j++];
            while (j < format.size() && isDigit(format[j])) directive += format[j++];
        }
        while (j < format.size() && std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos) ++j;
        // A directive cut off by the end of the text is copied as written and ends the output.
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char conversion = format[j];
        // Positions count from 1 and do not advance next, so "%@ %1$@ %@" takes arguments 0, 0 and
        // 1; position 0 maps past the end and stays as written.
        const std::size_t index = position ? (*position == 0 ? arguments.size() : *position - 1) : next++;
        const std::string_view written = format.substr(i, j + 1 - i);
        i = j + 1;
        if (index >= arguments.size()) {
            out += written;
            continue;
        }
        const FormatArgument& argument = arguments[index];
        switch (conversion) {
            case '@':
            // '@' is the same as 's'; a number given for it is written through asText.
            case 's': out += fmt::sprintf(directive + "s", asText(argument)); break;
            case 'd':
            case 'i': out += inLocale(fmt::sprintf(directive + "d", asInteger(argument))); break;
            case 'u':
                out += inLocale(fmt::sprintf(
                    directive + "u", static_cast<std::uint64_t>(std::max<std::int64_t>(0, asInteger(argument)))));
                break;
            case 'x':
            case 'X':
            case 'o':
                out += fmt::sprintf(directive + conversion,
                                    static_cast<std::uint64_t>(std::max<std::int64_t>(0, asInteger(argument))));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': out += inLocale(fmt::sprintf(directive + conversion, asNumber(argument))); break;
            // An unknown conversion such as "%c" is copied unchanged, though it has already used
            // up an argument slot.
            default: out += written; break;
        }
    }
    return out;
}

}  // namespace QuorlatCheck
