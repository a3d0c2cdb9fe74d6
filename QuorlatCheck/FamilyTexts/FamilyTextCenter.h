#pragma once
// The application's side of the family folder that the sibling
// applications share, as far as the trail summaries go: after each saved
// trail the manuscript's summary is written there, and it is removed when
// the manuscript leaves the recent list. The file work runs through one
// serial queue, in the order asked, never on the caller's thread; its
// failures are swallowed (a sibling then shows an older summary, or none).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "CheckCore/Trail/Trail.h"

namespace QuorlatCheck {

class FamilyTextCenter {
public:
    // The family folder, looked up when a summary is published or removed;
    // nothing when there is no usable one.
    using FamilyFolder = std::function<std::optional<std::filesystem::path>()>;
    // Queues a job on the serial queue of the summaries' file work; returns
    // at once.
    using Post = std::function<void(std::function<void()>)>;

    FamilyTextCenter(FamilyFolder familyFolder, Post post);

    // Publishes the summary of a trail: its manuscript identifier, the file
    // written later on the queue; nothing, and nothing written, when `skip`
    // is set, there is no family folder or the identifier cannot name a
    // summary file.
    std::optional<std::string> publishTrailSummary(const CheckCore::Trail& trail, bool skip) const;
    // Removes the summary of a manuscript identifier, later on the queue.
    void removeTrailSummary(const std::string& id) const;

private:
    FamilyFolder familyFolder_;
    Post post_;
};

}  // namespace QuorlatCheck
