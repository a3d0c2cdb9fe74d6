// bib-items FILE...: the reference items (the health check's view) of BibTeX
// files read in order as one bibliography.
// local-checks --bib FILE... [--cited K1,K2] [--manuscript PATH]: duplicates
// among the items, and the undefined and unused keys against the keys cited
// (given, or read from a manuscript of any kind).
#include <optional>
#include <set>

#include "../CheckInputs.h"

namespace {

using ReferenceHealth::ReferenceItem;

std::vector<ReferenceItem> readItems(const std::vector<std::string>& files) {
    std::vector<ReferenceItem> items;
    for (const auto& entry : Probe::readBibliography(files).entries)
        items.push_back(ReferenceItem::fromBibTeX(entry.key, entry.fields, entry.type));
    return items;
}

std::vector<std::string> splitKeys(const std::string& list) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) keys.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return keys;
}

Probe::Command bibItems("bib-items", "bib-items FILE...", [](const Probe::Args& args) {
    if (args.empty()) throw Probe::UsageError("expected one or more BibTeX files");
    Probe::printJson(QuorlatSupport::jsonArray(readItems(args)));
    return 0;
});

Probe::Command localChecks("local-checks", "local-checks --bib FILE... [--cited K1,K2] [--manuscript PATH]",
                           [](const Probe::Args& args) {
                               std::vector<std::string> bibFiles;
                               std::optional<std::set<std::string>> cited;
                               bool citesAll = false;  // "\nocite{*}"
                               for (std::size_t i = 0; i < args.size(); ++i) {
                                   const std::string& arg = args[i];
                                   if (arg == "--bib") {
                                       while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                                           bibFiles.push_back(args[++i]);
                                   } else if (arg == "--cited" && i + 1 < args.size()) {
                                       if (!cited) cited.emplace();
                                       for (auto& key : splitKeys(args[++i])) cited->insert(std::move(key));
                                   } else if (arg == "--manuscript" && i + 1 < args.size()) {
                                       if (!cited) cited.emplace();
                                       const auto manuscript = Probe::openManuscript(args[++i]).manuscript;
                                       for (auto& key : manuscript.citedKeys()) cited->insert(std::move(key));
                                       citesAll = citesAll || manuscript.usesAllKeys;
                                   } else {
                                       throw Probe::UsageError("unexpected argument " + arg);
                                   }
                               }
                               if (bibFiles.empty()) throw Probe::UsageError("expected --bib FILE...");
                               const std::vector<ReferenceItem> items = readItems(bibFiles);
                               std::set<std::string> bibKeys;
                               for (const auto& item : items) bibKeys.insert(item.key);
                               if (citesAll) cited->insert(bibKeys.begin(), bibKeys.end());
                               QuorlatSupport::Json duplicates =
                                   QuorlatSupport::jsonArray(ReferenceHealth::LocalChecks::duplicates(items));
                               const auto mismatches = ReferenceHealth::LocalChecks::undefinedAndUnused(cited, bibKeys);
                               Probe::printJson(QuorlatSupport::Json{{"duplicates", duplicates},
                                                                     {"undefined", mismatches.undefined},
                                                                     {"unused", mismatches.unused}});
                               return 0;
                           });

}  // namespace
