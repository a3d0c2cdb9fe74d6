#pragma once
// A JSON value whose object members keep the order they were given in,
// written compactly (no whitespace anywhere) with a fixed escape table. The
// bodies of own-key requests are built with it: their SHA-256 names the
// request in stored answers and reservations, so the same inputs must give
// the same bytes on every run and machine. No sorting, no locale, no
// floating point, no null. A `raw` value splices in JSON text made
// elsewhere (the answer schema), unchanged and unchecked.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace CheckCore {

class OrderedJSON {
public:
    using Array = std::vector<OrderedJSON>;
    using Member = std::pair<std::string, OrderedJSON>;
    using Object = std::vector<Member>;
    struct Raw {
        std::string text;
    };

    static OrderedJSON string(std::string text) { return OrderedJSON(Value(std::in_place_index<0>, std::move(text))); }
    static OrderedJSON integer(std::int64_t n) { return OrderedJSON(Value(std::in_place_index<1>, n)); }
    static OrderedJSON boolean(bool b) { return OrderedJSON(Value(std::in_place_index<2>, b)); }
    static OrderedJSON array(Array elements) {
        return OrderedJSON(Value(std::in_place_index<3>, std::make_shared<const Array>(std::move(elements))));
    }
    static OrderedJSON object(Object members) {
        return OrderedJSON(Value(std::in_place_index<4>, std::make_shared<const Object>(std::move(members))));
    }
    static OrderedJSON raw(std::string json) {
        return OrderedJSON(Value(std::in_place_index<5>, Raw{std::move(json)}));
    }

    // Appends the compact JSON text of the value to `out`.
    void write(std::string& out) const;
    // The compact JSON text of the value.
    std::string text() const {
        std::string out;
        write(out);
        return out;
    }

    // Appends `text` as a quoted JSON string: tab, line feed, carriage
    // return, quote and backslash get their short escapes, every other
    // control character below U+0020 becomes \u and four lower-case hex
    // digits; everything else (the solidus, DEL, non-ASCII, U+2028/2029)
    // is copied unchanged.
    static void writeString(std::string_view text, std::string& out);

private:
    // Values are immutable once built; nested arrays and objects are shared.
    using Value =
        std::variant<std::string, std::int64_t, bool, std::shared_ptr<const Array>, std::shared_ptr<const Object>, Raw>;
    explicit OrderedJSON(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace CheckCore
