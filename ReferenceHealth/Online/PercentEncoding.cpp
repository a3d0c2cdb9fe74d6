#include "ReferenceHealth/Online/PercentEncoding.h"

namespace ReferenceHealth {

bool isUnreserved(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string pathEncodedDOI(std::string_view doi) {
    std::string out;
    out.reserve(doi.size());
    std::size_t start = 0;
    while (true) {
        std::size_t slash = doi.find('/', start);
        std::string_view piece =
            doi.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece == ".")
            out += "%2E";
        else if (piece == "..")
            out += "%2E%2E";
        else
            out += percentEncoded(piece);
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

}  // namespace ReferenceHealth
