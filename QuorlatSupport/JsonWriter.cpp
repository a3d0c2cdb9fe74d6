/*
 * Streams JSON text into a caller's string through begin/end, key and scalar calls, without
 * building a Json tree; value() walks an existing Json through the same calls. A stack of flags,
 * one per open object or array, records whether that container has a member yet, which decides the
 * comma. The stack's depth sets the indent. afterKey_ tells the next value that it already sits on
 * its key's line. Every member goes on its own line, even with indent 0. Begins and ends must
 * pair, and key needs an open container.
 */
#include "QuorlatSupport/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "QuorlatSupport/UTF8.h"

namespace QuorlatSupport {

namespace {

// Bytes below 0x80 that a JSON string cannot hold as they are.
constexpr std::array<bool, 128> escapedASCII = [] {
    // The 32 control characters plus quote and backslash. DEL and every other printable byte stay
    // literal.
    std::array<bool, 128> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Whether any of the eight bytes of `w` is non-ASCII or one escapedASCII
// holds (exact for the word as a whole; which byte is left to the caller).
constexpr bool anyByteToEscape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Classic zero-byte test: it sets a byte's high bit when that byte is zero. XOR with a
    // repeated quote or backslash turns those bytes into zeros, so the same test finds them.
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // Flags bytes below 0x20 the same way. A borrow can only start at such a byte, which already
    // makes the word a hit.
    const std::uint64_t below20 = (w - 0x20 * ones) & ~w & highs;
    return ((w & highs) | below20 | hasZero(w ^ ('"' * ones)) | hasZero(w ^ ('\\' * ones))) != 0;
}

}  // namespace

JsonWriter::JsonWriter(std::string& out, int indent) : out_(out), indent_(static_cast<std::size_t>(indent)) {}

// Writes the escaped body of a JSON string, without the quotes. Each turn copies the longest run
// of unchanged bytes in one append, then handles the single byte that stopped the run.
void JsonWriter::appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // The run of bytes that stay as they are, eight at a time first.
        std::size_t run = i;
        // A word that trips the test only ends the fast loop. The byte loop below then finds the
        // exact byte, which may lie anywhere in those eight.
        for (std::uint64_t word; run + 8 <= n; run += 8) {
            std::memcpy(&word, text.data() + run, 8);
            if (anyByteToEscape(word)) break;
        }
        while (run < n) {
            const auto c = static_cast<unsigned char>(text[run]);
            if (c >= 0x80 || escapedASCII[c]) break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == n) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back('\\');
            switch (c) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '\b': out.push_back('b'); break;
                case '\t': out.push_back('t'); break;
                case '\n': out.push_back('n'); break;
                case '\f': out.push_back('f'); break;
                case '\r': out.push_back('r'); break;
                default:
                    out.append("u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
            }
            ++i;
            continue;
        }
        // Non-ASCII bytes are copied only as a whole well-formed UTF-8 sequence. Otherwise the
        // bytes that sequenceLength reports in `prefix` are skipped, and the fixed three-byte
        // substitute is written once in their place.
        std::size_t prefix = 0;
        if (const std::size_t length = UTF8::sequenceLength(text.substr(i), prefix)) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            i += prefix;
        }
    }
}

void JsonWriter::newline(std::size_t depth) {
    out_.push_back('\n');
    out_.append(depth * indent_, ' ');
}

// Writes the separator before any value. Nothing is written directly after a key or at top level.
// Otherwise a comma is written unless this is the container's first member, then a newline
// indented to the current depth.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) return;  // the top-level value
    // An element of a list.
    if (!empty_.back()) out_.push_back(',');
    empty_.back() = false;
    newline(empty_.size());
}

// With indent 2, calling beginObject, key("a"), integer(1) and endObject writes {\n  "a": 1\n}.
void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    empty_.push_back(true);
}

// An empty container closes on its own line as "{}". Otherwise the closing brace goes on a new
// line at the parent's depth.
void JsonWriter::endObject() {
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) newline(empty_.size());
    out_.push_back('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    empty_.push_back(true);
}

void JsonWriter::endArray() {
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) newline(empty_.size());
    out_.push_back(']');
}

void JsonWriter::key(std::string_view key) {
    // Marks the object as non-empty and sets afterKey_, so the following value is written straight
    // after ": ". Keys made only of printable ASCII, with no quote or backslash, skip escaping.
    const bool first = empty_.back();
    empty_.back() = false;
    afterKey_ = true;
    const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && !escapedASCII[byte];
    });
    if (!plain) {
        if (!first) out_.push_back(',');
        newline(empty_.size());
        out_.push_back('"');
        appendEscaped(out_, key);
        out_.append("\": ");
        return;
    }
    // A key as the record names it: the whole line start written at once.
    const std::size_t spaces = empty_.size() * indent_;
    const std::size_t at = out_.size();
    // One resize covers the comma, newline, indent, both quotes, the key and ": ", and the line is
    // then filled in place. With indent 2 at depth 1, key "a" after another member adds nine
    // bytes: ,\n  "a":
    out_.resize(at + (first ? 0 : 1) + 1 + spaces + 1 + key.size() + 3);
    char* p = out_.data() + at;
    if (!first) *p++ = ',';
    *p++ = '\n';
    std::memset(p, ' ', spaces);
    p += spaces;
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    std::memcpy(p, "\": ", 3);
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    out_.push_back('"');
    appendEscaped(out_, text);
    out_.push_back('"');
}

void JsonWriter::integer(std::int64_t value) {
    beforeValue();
    // 24 bytes hold the 20 characters of the longest int64, "-9223372036854775808".
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, end);
}

void JsonWriter::number(double value) {
    // Checked before beforeValue, so a refused number leaves no comma or newline behind.
    if (!std::isfinite(value)) throw JsonError(JsonFailure::nonFiniteNumber, "a number is not finite");
    beforeValue();
    // nlohmann's own shortest round-trip form ("0.875", "1.0", "1e+300").
    std::array<char, 64> buffer{};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null");
}

void JsonWriter::value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::object:
            beginObject();
            for (auto it = v.begin(); it != v.end(); ++it) {
                key(it.key());
                value(*it);
            }
            endObject();
            return;
        case Json::value_t::array:
            beginArray();
            for (const Json& element : v) value(element);
            endArray();
            return;
        case Json::value_t::string: string(v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: boolean(v.get<bool>()); return;
        case Json::value_t::number_integer: integer(v.get<std::int64_t>()); return;
        // Unsigned values are written directly, so numbers above INT64_MAX keep their value
        // instead of passing through integer().
        case Json::value_t::number_unsigned: {
            beforeValue();
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.get<std::uint64_t>()).ptr;
            out_.append(buffer, end);
            return;
        }
        case Json::value_t::number_float: number(v.get<double>()); return;
        case Json::value_t::null: null(); return;
        // Binary data and discarded values have no JSON text form and are refused.
        case Json::value_t::binary:
        case Json::value_t::discarded: throw JsonError(JsonFailure::typeMismatch, "a value that JSON text cannot hold");
    }
}

}  // namespace QuorlatSupport
