#include "QuorlatCheck/App/Localization.h"

#include <map>

#include "ReferenceHealth/Support/Json.h"

namespace QuorlatCheck {

// Generated from Texts/*.json (cmake/EmbedTexts.cmake).
std::string_view embeddedAppText(std::string_view fileName);

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// A table that is not a JSON object of texts is a build mistake the tests
// catch; at run time it only means every key shows as itself.
Table loadTable(std::string_view fileName) {
    Table table;
    std::optional<Support::Json> json = Support::tryParseJson(embeddedAppText(fileName));
    if (!json || !json->is_object()) return table;
    for (auto& [key, value] : json->items())
        if (value.is_string()) table.emplace(key, value.get<std::string>());
    return table;
}

const Table& englishTable() {
    static const Table table = loadTable("en.json");
    return table;
}

}  // namespace

std::string localized(std::string_view key) {
    const Table& table = englishTable();
    if (auto it = table.find(key); it != table.end()) return it->second;
    return std::string(key);
}

}  // namespace QuorlatCheck
