#pragma once
// The JSON of a trail file read in one pass without holding the whole tree:
// the elements of the top-level lists named by the caller ("checks",
// "retired_checks") are handed over one at a time as they end, each as a
// small tree of its own, and dropped; everything else is built as usual. A
// trail of a million checks then needs the memory of one check's tree at a
// time besides what the caller keeps of each.

#include <functional>
#include <istream>
#include <string_view>
#include <vector>

#include "QuorlatSupport/Json.h"

namespace CheckCore {

struct TrailParser {
    TrailParser() = delete;

    // Called with the list's key, the element's index and the element. A
    // list whose key comes again (a later duplicate wins in JSON) is first
    // announced with `restart`, so that what was kept of it can be dropped.
    struct Lists {
        std::vector<std::string_view> keys;
        std::function<void(std::string_view key, std::size_t index, QuorlatSupport::Json&& element)> element;
        std::function<void(std::string_view key)> restart;
    };

    // The document with each streamed list left as an empty array (a key
    // whose value is not a list is built as it stands). Throws
    // QuorlatSupport::JsonError(invalidJSON) with the parser's message for text
    // that is not JSON; whatever the callbacks throw passes through.
    static QuorlatSupport::Json parse(std::string_view text, const Lists& lists);
    static QuorlatSupport::Json parse(std::istream& input, const Lists& lists);
};

}  // namespace CheckCore
