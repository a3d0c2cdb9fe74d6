#include "CheckCore/PDFLines/PDFFolderIndex.h"

#include <algorithm>
#include <unordered_set>

#include "CheckCore/Records/DOI.h"
#include "ReferenceHealth/Support/Hash.h"
#include "ReferenceHealth/Support/Regex.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace CheckCore {

namespace {

const Support::Regex& arXivPattern() {
    static const Support::Regex pattern("arXiv:(\\d{4}\\.\\d{4,5})");
    return pattern;
}

}  // namespace

PDFFolderIndex::Probe::Probe(std::string leading, const std::optional<std::string>& subject,
                             const std::optional<std::string>& title)
    : leadingText(std::move(leading)) {
    std::vector<std::string> found = DOI::find(leadingText);
    if (subject)
        for (std::string& d : DOI::find(*subject)) found.push_back(std::move(d));
    const Support::Regex& arXiv = arXivPattern();
    if (arXiv.valid()) {
        icu::UnicodeString text = Support::toUnicode(leadingText);
        if (auto m = arXiv.matcher(text)) {
            UErrorCode status = U_ZERO_ERROR;
            while (m->find(status) && U_SUCCESS(status)) {
                icu::UnicodeString id = m->group(1, status);
                if (U_FAILURE(status)) break;
                found.push_back("10.48550/arxiv." + Support::toUTF8(id));
            }
        }
    }
    std::unordered_set<std::string> seen;
    for (std::string& d : found)
        if (seen.insert(d).second) dois.push_back(std::move(d));
    if (title && !title->empty()) metadataTitle = *title;
}

bool PDFFolderIndex::Probe::operator==(const Probe& o) const {
    // The DOI list is a set: its order carries no meaning.
    std::vector<std::string> a = dois, b = o.dois;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return Support::fieldEqual(a, b) && Support::fieldEqual(leadingText, o.leadingText) &&
           Support::fieldEqual(metadataTitle, o.metadataTitle);
}

}  // namespace CheckCore
