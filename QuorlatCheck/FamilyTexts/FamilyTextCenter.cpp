#include "QuorlatCheck/FamilyTexts/FamilyTextCenter.h"

#include "CheckCore/Trail/TrailSummary.h"

namespace QuorlatCheck {

using CheckCore::TrailSummary;

FamilyTextCenter::FamilyTextCenter(FamilyFolder familyFolder, Post post)
    : familyFolder_(std::move(familyFolder)), post_(std::move(post)) {}

std::optional<std::string> FamilyTextCenter::publishTrailSummary(const CheckCore::Trail& trail, bool skip) const {
    if (skip) return std::nullopt;
    const std::optional<std::filesystem::path> folder = familyFolder_();
    if (!folder) return std::nullopt;
    TrailSummary summary(trail);
    if (!summary.relativePath()) return std::nullopt;
    std::string id = *summary.manuscript.id;
    post_([summary = std::move(summary), folder = *folder] {
        try {
            summary.write(folder);
        } catch (...) {
            // A summary that cannot be written leaves the earlier one.
        }
    });
    return id;
}

void FamilyTextCenter::removeTrailSummary(const std::string& id) const {
    post_([familyFolder = familyFolder_, id] {
        if (const auto folder = familyFolder()) TrailSummary::remove(id, *folder);
    });
}

}  // namespace QuorlatCheck
