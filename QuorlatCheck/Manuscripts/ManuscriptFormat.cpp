#include "QuorlatCheck/Manuscripts/ManuscriptFormat.h"

#include "CheckCore/Session/HealthBridge.h"
#include "QuorlatCheck/Manuscripts/LaTeXFormat.h"
#include "QuorlatCheck/Manuscripts/MarkdownFormat.h"
#include "QuorlatCheck/Manuscripts/PDFFormat.h"
#include "QuorlatCheck/Manuscripts/WordFormat.h"

namespace QuorlatCheck {

const ManuscriptFormat& ManuscriptFormat::of(ManuscriptSource::Kind kind) {
    static const LaTeXFormat latex;
    static const MarkdownFormat markdown;
    static const WordFormat word;
    static const PDFFormat pdf;
    switch (kind) {
        case ManuscriptSource::Kind::latex: return latex;
        case ManuscriptSource::Kind::markdown: return markdown;
        case ManuscriptSource::Kind::word: return word;
        case ManuscriptSource::Kind::pdf: return pdf;
    }
    return latex;
}

std::optional<ReferenceHealth::HealthInput> ManuscriptFormat::ownReferences(const Read& read) const {
    return CheckCore::HealthBridge::input(read.manuscript);
}

ManuscriptFormat::NamedBibliographies ManuscriptFormat::namedBibliographies(const CheckCore::Manuscript&,
                                                                            const std::filesystem::path&) const {
    return {};
}

}  // namespace QuorlatCheck
