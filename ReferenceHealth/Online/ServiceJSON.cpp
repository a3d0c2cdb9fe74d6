#include "ReferenceHealth/Online/ServiceJSON.h"

#include <cmath>
#include <limits>

#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::ServiceJSON {

const QuorlatSupport::Json* member(const QuorlatSupport::Json& value, std::string_view key) noexcept {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    if (found == value.end()) return nullptr;
    return &*found;
}

std::optional<std::string> text(const QuorlatSupport::Json& value, std::string_view key) {
    const QuorlatSupport::Json* v = member(value, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get_ref<const std::string&>();
}

std::optional<std::int64_t> integer(const QuorlatSupport::Json& value) noexcept {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        // 2^63 is the first double outside the range.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

namespace {

// Length of a control character at the start of `s` (C0, DEL, or a C1
// control in UTF-8), or 0.
std::size_t controlLength(std::string_view s) noexcept {
    auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x20 || b == 0x7F) return 1;
    if (b == 0xC2 && s.size() > 1) {
        auto n = static_cast<unsigned char>(s[1]);
        if (n >= 0x80 && n <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string withoutControls(std::string_view text) {
    bool any = false;
    for (std::size_t i = 0; i < text.size() && !any; ++i) any = controlLength(text.substr(i)) > 0;
    if (!any) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool blank = true;  // no blank at the start
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = controlLength(text.substr(i));
        bool isBlank = n > 0 || text[i] == ' ';
        if (isBlank) {
            if (!blank) out += ' ';
            blank = true;
            i += n > 0 ? n : 1;
            continue;
        }
        out += text[i];
        blank = false;
        ++i;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string plainText(std::string_view text) {
    return withoutControls(ReferenceText::stripMarkup(QuorlatSupport::sanitizeUTF8(text)));
}

}  // namespace ReferenceHealth::ServiceJSON
