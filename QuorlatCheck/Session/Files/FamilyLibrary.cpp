#include "QuorlatCheck/Session/Files/FamilyLibrary.h"

namespace QuorlatCheck {

using CheckCore::FamilyCatalog;

std::optional<std::filesystem::path> FamilyLibrary::catalogFolder() { return FamilyCatalog::defaultFolder(); }

FamilyLibrary::Loaded FamilyLibrary::load() {
    const auto folder = catalogFolder();
    if (!folder) return {};
    return load(*folder);
}

FamilyLibrary::Loaded FamilyLibrary::load(const std::filesystem::path& catalogFolder) {
    Loaded loaded;
    loaded.catalogs = FamilyCatalog::libraries(catalogFolder);
    for (const auto& catalog : loaded.catalogs) {
        for (const auto& paper : catalog.papers) {
            if (paper.link) loaded.links.try_emplace(paper.id, *paper.link);
            loaded.editions.try_emplace(paper.id, catalog.edition);
            if (!paper.link) continue;
            if (const auto ref = paper.familyRef(catalog.edition))
                loaded.linksByRef.insert_or_assign(ref->description(), *paper.link);
        }
    }
    return loaded;
}

std::optional<std::string> FamilyLibrary::Loaded::link(const CheckCore::Reference& reference) const {
    if (reference.familyRef) {
        const auto found = linksByRef.find(reference.familyRef->description());
        if (found != linksByRef.end()) return found->second;
    }
    if (reference.libraryID) {
        const auto found = links.find(*reference.libraryID);
        if (found != links.end()) return found->second;
    }
    return std::nullopt;
}

}  // namespace QuorlatCheck
