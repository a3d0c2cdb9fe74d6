#pragma once
// The library catalogs that sibling applications publish in the shared
// family folder, read once per start of a check for the links and editions
// of their papers. Reading lists and parses every catalog file: blocking,
// not on the UI thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/PaperSources/FamilyCatalog.h"
#include "CheckCore/Records/Reference.h"

namespace QuorlatCheck {

struct FamilyLibrary {
    FamilyLibrary() = delete;

    struct Loaded {
        std::vector<CheckCore::FamilyCatalog::Library> catalogs;  // in the order read
        std::map<std::string, std::string> links;                 // paper id to link; first paper wins
        std::map<std::string, std::string> editions;              // paper id to the edition it was first seen in
        std::map<std::string, std::string> linksByRef;            // sibling reference text to link; last wins

        // The link of a reference: by its sibling reference, else by its
        // library id.
        std::optional<std::string> link(const CheckCore::Reference& reference) const;
    };

    // The catalogs of the catalog folder; none without a family folder.
    static Loaded load();
    // The catalogs of one folder.
    static Loaded load(const std::filesystem::path& catalogFolder);
    // The LaTeX-editor sibling's catalog folder in the family folder.
    static std::optional<std::filesystem::path> catalogFolder();
};

}  // namespace QuorlatCheck
