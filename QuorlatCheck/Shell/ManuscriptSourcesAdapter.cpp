#include "QuorlatCheck/Shell/ManuscriptSourcesAdapter.h"

#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"
#include "QuorlatCheck/Manuscripts/ZipUnpacker.h"

namespace QuorlatCheck {

namespace {

ManuscriptKind kindOf(ManuscriptSource::Kind kind) {
    switch (kind) {
        case ManuscriptSource::Kind::latex: return ManuscriptKind::latex;
        case ManuscriptSource::Kind::markdown: return ManuscriptKind::markdown;
        case ManuscriptSource::Kind::word: return ManuscriptKind::word;
        case ManuscriptSource::Kind::pdf: return ManuscriptKind::pdf;
    }
    return ManuscriptKind::latex;
}

DetectedSource detected(const ManuscriptSource& source) {
    return DetectedSource{kindOf(source.kind), source.main, source.bibs, source.folder};
}

template <typename Detect>
DetectedSource detecting(Detect detect) {
    try {
        return detected(detect());
    } catch (const QuorlatSupport::Error<ManuscriptSource::Failure>& error) {
        const auto failure = error.failure() == ManuscriptSource::Failure::emptyFolder
                                 ? ManuscriptSources::Failure::emptyFolder
                                 : ManuscriptSources::Failure::noManuscript;
        throw ManuscriptSources::Error(failure, error.what());
    }
}

}  // namespace

DetectedSource ManuscriptSourcesAdapter::folder(const std::filesystem::path& folder) const {
    return detecting([&] { return ManuscriptSource::fromFolder(folder); });
}

DetectedSource ManuscriptSourcesAdapter::files(const std::vector<std::filesystem::path>& files) const {
    return detecting([&] { return ManuscriptSource::fromFiles(files); });
}

void ManuscriptSourcesAdapter::unpack(const std::filesystem::path& archive,
                                      const std::filesystem::path& destination) const {
    ZipUnpacker::unpack(archive, destination);
}

DetectedSource ManuscriptSourcesAdapter::sampleSource() const { return detected(ManuscriptLoader::sampleSource()); }

}  // namespace QuorlatCheck
