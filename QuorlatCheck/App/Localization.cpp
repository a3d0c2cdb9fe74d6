#include "QuorlatCheck/App/Localization.h"

#include <fmt/printf.h>
#include <cmath>
#include <map>

#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

// Generated from Texts/*.json (cmake/EmbedTexts.cmake).
std::string_view embeddedAppText(std::string_view fileName);

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// A table that is not a JSON object of texts is a build mistake the tests
// catch; at run time it only means every key shows as itself.
Table loadTable(std::string_view fileName) {
    Table table;
    std::optional<QuorlatSupport::Json> json = QuorlatSupport::tryParseJson(embeddedAppText(fileName));
    if (!json || !json->is_object()) return table;
    for (auto& [key, value] : json->items())
        if (value.is_string()) table.emplace(key, value.get<std::string>());
    return table;
}

const Table& englishTable() {
    static const Table table = loadTable("en.json");
    return table;
}

}  // namespace

std::string localized(std::string_view key) {
    const Table& table = englishTable();
    if (auto it = table.find(key); it != table.end()) return it->second;
    return std::string(key);
}

std::string localizedFormat(std::string_view key, const std::vector<FormatArgument>& arguments) {
    return formatText(localized(key), arguments);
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
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char conversion = format[j];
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
            case 's': out += fmt::sprintf(directive + "s", asText(argument)); break;
            case 'd':
            case 'i': out += fmt::sprintf(directive + "d", asInteger(argument)); break;
            case 'u':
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
            case 'G': out += fmt::sprintf(directive + conversion, asNumber(argument)); break;
            default: out += written; break;
        }
    }
    return out;
}

}  // namespace QuorlatCheck
