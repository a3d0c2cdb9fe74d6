#pragma once
// The application model's manuscript sources over the Manuscripts area:
// detection, zip unpacking and the built-in sample. Detection failures are
// handed on as ManuscriptSources::Error with the matching case; every other
// failure passes through unchanged.

#include "QuorlatCheck/App/ManuscriptServices.h"

namespace QuorlatCheck {

class ManuscriptSourcesAdapter : public ManuscriptSources {
public:
    DetectedSource folder(const std::filesystem::path& folder) const override;
    DetectedSource files(const std::vector<std::filesystem::path>& files) const override;
    void unpack(const std::filesystem::path& archive, const std::filesystem::path& destination) const override;
    DetectedSource sampleSource() const override;
};

}  // namespace QuorlatCheck
