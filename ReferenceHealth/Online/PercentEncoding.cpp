#include "ReferenceHealth/Online/PercentEncoding.h"

namespace ReferenceHealth {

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
