#include "CheckCore/Judges/OrderedJSON.h"

namespace CheckCore {

void OrderedJSON::writeString(std::string_view text, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Only bytes below 0x20, the quote and the backslash are escaped, and
    // none of them occurs inside a multi-byte UTF-8 sequence, so walking the
    // bytes treats every scalar as walking the scalars would.
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void OrderedJSON::write(std::string& out) const {
    switch (value_.index()) {
        case 0: writeString(std::get<0>(value_), out); break;
        case 1: out += std::to_string(std::get<1>(value_)); break;
        case 2: out += std::get<2>(value_) ? "true" : "false"; break;
        case 3: {
            out += '[';
            bool first = true;
            for (const OrderedJSON& element : *std::get<3>(value_)) {
                if (!first) out += ',';
                first = false;
                element.write(out);
            }
            out += ']';
            break;
        }
        case 4: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : *std::get<4>(value_)) {
                if (!first) out += ',';
                first = false;
                writeString(key, out);
                out += ':';
                value.write(out);
            }
            out += '}';
            break;
        }
        case 5: out += std::get<5>(value_).text; break;
    }
}

}  // namespace CheckCore
