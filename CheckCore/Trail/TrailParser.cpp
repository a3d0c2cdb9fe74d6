/*
 * Reads a trail's JSON through nlohmann's SAX interface. The top-level document is built in one
 * Builder, and each element of a listed top-level array is built in a second Builder, which is
 * handed to the caller and emptied once the element closes. Handler routes every event: listKey_
 * holds a listed key at depth 1 that awaits its value, and streaming_ is set when that value opens
 * as an array and cleared at its closing bracket. parseWith runs either the string or the stream
 * parse and turns parser exceptions and a false return into JsonError(invalidJSON).
 */
#include "CheckCore/Trail/TrailParser.h"
#include "QuorlatSupport/Json.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace CheckCore {

using QuorlatSupport::Json;

namespace {

// Builds a tree from parser events the way nlohmann's own tree builder
// does: a later duplicate key replaces the earlier value.
class Builder {
public:
    bool idle() const noexcept { return open_.empty(); }
    std::size_t depth() const noexcept { return open_.size(); }

    // With nothing open, the value becomes the root. An array appends it and returns its new last
    // element. An object writes it into the slot chosen by the preceding key() call, which the SAX
    // order always supplies.
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    // The container is placed into its parent before it is opened, so its contents are filled in
    // where it already lives.
    void startObject() { open_.push_back(place(Json::object())); }
    void startArray() { open_.push_back(place(Json::array())); }
    // operator[] finds or creates the member, so a repeated key overwrites the earlier value.
    void key(const std::string& name) { slot_ = &(*open_.back())[name]; }
    void end() { open_.pop_back(); }
    Json take() { return std::move(root_); }

private:
    Json root_;
    // Open containers; a pointer stays valid while its container is open,
    // since nothing is added beside it until it closes.
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
};

class Handler : public nlohmann::json_sax<Json> {
public:
    explicit Handler(const TrailParser::Lists& lists) : lists_(lists) {}

    bool null() override { return value(Json(nullptr)); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(std::move(v))); }
    bool binary(binary_t& v) override { return value(Json::binary(std::move(v))); }

    // An object under a listed key is built as usual, so the pending list key is dropped here.
    bool start_object(std::size_t) override {
        if (streaming_) {
            element_.startObject();
            return true;
        }
        listKey_.reset();
        top_.startObject();
        return true;
    }
    bool key(string_t& name) override {
        if (streaming_) {
            element_.key(name);
            return true;
        }
        top_.key(name);
        listKey_.reset();
        // Depth 1 means the key belongs to the top object itself. seen_ catches a listed key's
        // second appearance, and restart then runs before any of the new value's elements, even
        // when that value is not an array.
        if (top_.depth() == 1)
            if (auto it = std::find(lists_.keys.begin(), lists_.keys.end(), name); it != lists_.keys.end()) {
                listKey_ = *it;
                if (!seen_.insert(*it).second && lists_.restart) lists_.restart(*it);
            }
        return true;
    }
    bool end_object() override {
        if (streaming_) {
            element_.end();
            return elementMaybeDone();
        }
        top_.end();
        return true;
    }
    bool start_array(std::size_t) override {
        if (streaming_) {
            element_.startArray();
            return true;
        }
        if (listKey_) {
            // The list stays empty in the tree; its elements go out one by one.
            top_.place(Json::array());
            streaming_ = listKey_;
            listKey_.reset();
            index_ = 0;
            return true;
        }
        top_.startArray();
        return true;
    }
    bool end_array() override {
        if (streaming_) {
            // An idle element builder means this bracket closes the streamed list, not an array
            // inside an element. Example: "checks":[[1],2] hands over [1] as index 0 and 2 as
            // index 1, and then the last bracket ends streaming.
            if (element_.idle()) {
                streaming_.reset();
                return true;
            }
            element_.end();
            return elementMaybeDone();
        }
        top_.end();
        return true;
    }
    // Returning false stops the parse, and parseWith reports the stored message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = std::string("not valid JSON: ") + e.what();
        return false;
    }

    Json take() { return top_.take(); }
    const std::optional<std::string>& error() const noexcept { return error_; }

private:
    // A scalar inside a streamed list is a whole element at once; at depth 0 it becomes the
    // element builder's root.
    bool value(Json&& v) {
        if (streaming_) {
            element_.place(std::move(v));
            return elementMaybeDone();
        }
        listKey_.reset();
        top_.place(std::move(v));
        return true;
    }

    // Hands the element over once it is whole.
    bool elementMaybeDone() {
        if (!element_.idle()) return true;
        // take moves the root out; the next element's first place() overwrites it.
        Json element = element_.take();
        if (lists_.element) lists_.element(*streaming_, index_, std::move(element));
        ++index_;
        return true;
    }

    const TrailParser::Lists& lists_;
    Builder top_;
    Builder element_;
    std::optional<std::string_view> listKey_;    // a listed key of the top object, awaiting its value
    std::optional<std::string_view> streaming_;  // the list whose elements are being read
    std::size_t index_ = 0;
    std::set<std::string_view> seen_;
    std::optional<std::string> error_;
};

// Only nlohmann's exceptions are translated; exceptions from the callbacks pass through unchanged.
template <typename Run>
Json parseWith(Run run, const TrailParser::Lists& lists) {
    Handler handler(lists);
    bool parsed = false;
    try {
        parsed = run(handler);
    } catch (const nlohmann::json::exception& e) {
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::invalidJSON,
                                        std::string("not valid JSON: ") + e.what());
    }
    // The fallback message covers a false return that came without parse_error.
    if (!parsed)
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::invalidJSON,
                                        handler.error().value_or("not valid JSON"));
    return handler.take();
}

}  // namespace

Json TrailParser::parse(std::string_view text, const Lists& lists) {
    return parseWith([&](Handler& handler) { return Json::sax_parse(text.begin(), text.end(), &handler); }, lists);
}

Json TrailParser::parse(std::istream& input, const Lists& lists) {
    return parseWith([&](Handler& handler) { return Json::sax_parse(input, &handler); }, lists);
}

}  // namespace CheckCore
