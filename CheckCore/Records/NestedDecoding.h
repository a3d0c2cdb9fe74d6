#pragma once
// Decoding helpers shared by the records.
//
// nestedAt: decoding a record nested inside another. A failure inside the
// nested value keeps its case but is reported at the outer key, so the
// message names the whole path ('Judgment."method": JudgeMethod."rules": ...').
//
// stringsOrEmpty: the tolerant reading of a list of strings.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ReferenceHealth/Support/Json.h"

namespace CheckCore {

template <typename Decode>
auto nestedAt(const Support::JsonReader& reader, std::string_view key, Decode decode) {
    return [where = reader.where(key), decode = std::move(decode)](const Support::Json& value) {
        try {
            return decode(value);
        } catch (const Support::JsonError& e) {
            throw Support::JsonError(e.failure(), where + ": " + e.what());
        }
    };
}

// A list of strings, or an empty list when the value is missing (nullptr)
// or is anything but a list of strings.
inline std::vector<std::string> stringsOrEmpty(const Support::Json* value) {
    if (!value || !value->is_array()) return {};
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const Support::Json& e : *value) {
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace CheckCore
