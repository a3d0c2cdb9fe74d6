#include "QuorlatCheck/Manuscripts/LoadedManuscript.h"

namespace QuorlatCheck {

std::unordered_map<std::string, CheckCore::Reference> LoadedManuscript::referencesByKey() const {
    std::unordered_map<std::string, CheckCore::Reference> byKey;
    for (const CheckCore::Reference& reference : bibReferences) byKey.try_emplace(reference.key, reference);
    for (const CheckCore::Claim& claim : manuscript.claims)
        for (const CheckCore::CitedWork& work : claim.works)
            if (work.embedded) byKey.try_emplace(work.key, *work.embedded);
    return byKey;
}

std::vector<std::filesystem::path> LoadedManuscript::ownFiles() const {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    if (source.main.empty()) return out;
    out.push_back(source.main);
    const fs::path folder = source.main.parent_path();
    // The reader names the files it read relative to the main file's folder.
    for (const std::string& name : manuscript.files) {
        const fs::path file(name);
        out.push_back(file.is_absolute() ? file : folder / file);
    }
    out.insert(out.end(), bibliography.files.begin(), bibliography.files.end());
    if (source.kind != ManuscriptSource::Kind::pdf) {
        fs::path draft = source.main;
        draft.replace_extension(".pdf");
        out.push_back(std::move(draft));
    }
    return out;
}

std::vector<CheckCore::Reference> LoadedManuscript::citableReferences() const {
    std::unordered_map<std::string, CheckCore::Reference> byKey = referencesByKey();
    std::vector<CheckCore::Reference> out;
    out.reserve(byKey.size());
    for (auto& [key, reference] : byKey) out.push_back(std::move(reference));
    return out;
}

}  // namespace QuorlatCheck
