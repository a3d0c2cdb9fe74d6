#include "CheckCore/Judges/OrderedJSON.h"

#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

void OrderedJSON::writeString(std::string_view text, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    // A text is a sequence of scalars: malformed UTF-8 (which no reader of
    // ours produces) is written as U+FFFD, so the body stays valid JSON.
    std::string repaired;
    if (!QuorlatSupport::isValidUTF8(text)) {
        repaired = QuorlatSupport::sanitizeUTF8(text);
        text = repaired;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Only bytes below 0x20, the quote and the backslash are escaped, and
    // none of them occurs inside a multi-byte UTF-8 sequence, so walking the
    // bytes treats every scalar as walking the scalars would. Runs of bytes
    // that need no escape are copied in one piece.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text, run, std::string_view::npos);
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
