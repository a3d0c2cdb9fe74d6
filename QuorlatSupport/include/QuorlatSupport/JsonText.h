#pragma once
// A JSON value carried as its compact text: what a record keeps of members
// it does not read (a file's unknown keys, written back unchanged) without
// naming a JSON type in its header. QuorlatSupport/Json.h makes such a text
// of a value (jsonText) and reads it back (parseJson).

#include <string>
#include <utility>

namespace QuorlatSupport {

class JsonText {
public:
    // JSON null.
    JsonText() = default;
    // `compact` is one JSON value as dumpJson writes it.
    explicit JsonText(std::string compact) : text_(std::move(compact)) {}

    const std::string& text() const noexcept { return text_; }

    bool operator==(const JsonText& other) const = default;

private:
    std::string text_ = "null";
};

}  // namespace QuorlatSupport
