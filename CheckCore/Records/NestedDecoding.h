#pragma once
// Decoding a record nested inside another: a failure inside the nested value
// keeps its case but is reported at the outer key, so the message names the
// whole path ('Judgment."method": JudgeMethod."rules": ...').

#include <string>
#include <string_view>
#include <utility>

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

}  // namespace CheckCore
