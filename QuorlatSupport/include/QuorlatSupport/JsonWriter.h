#pragma once
// JSON text written as it goes, without building a value first, in exactly
// the layout of dumpJson(value, {indent}): members one per line, indented,
// "key": value, empty objects and lists as {} and [], strings escaped as
// nlohmann escapes them (only '"', '\' and control characters; "/" and
// non-ASCII text stay as they are; malformed UTF-8 is replaced by U+FFFD,
// one per maximal malformed sequence), numbers as nlohmann writes them.
// The caller writes each object's keys in sorted order (byte order), as a
// dump of the same value would list them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatSupport/Json.h"

namespace QuorlatSupport {

class JsonWriter {
public:
    // Appends to `out`; `indent` spaces per level.
    explicit JsonWriter(std::string& out, int indent = 2);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key; its value follows.
    void key(std::string_view key);

    void string(std::string_view text);
    void integer(std::int64_t value);
    // Throws JsonError(nonFiniteNumber) for NaN and infinities.
    void number(double value);
    void boolean(bool value);
    void null();
    // Any value, laid out as dumpJson lays it out; throws as dumpJson does.
    void value(const Json& value);

    // The text of a JSON string (without its quotes) appended to `out`.
    static void appendEscaped(std::string& out, std::string_view text);

private:
    void beforeValue();
    void newline(std::size_t depth);

    std::string& out_;
    std::size_t indent_;
    // Per open object or list: whether it has no member yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

}  // namespace QuorlatSupport
