#pragma once
// One finding on a reference, inside its row of the references tab: a
// headline with a symbol chosen by kind and a colour by severity, a detail
// line, the fields that differ from the record found online, a suggested
// DOI to copy and a link to the editorial notice.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuorlatCheck/Results/BucketAppearance.h"
#include "ReferenceHealth/Model/Finding.h"

namespace QuorlatCheck {

// Opens an address with the desktop's handler.
using LinkOpener = std::function<void(const QUrl&)>;
LinkOpener desktopLinkOpener();

// "finding.withdrawn" for a retraction whose notice is a withdrawal or a
// removal, else "finding.<kind>".
std::string findingTitleKey(const ReferenceHealth::Finding& finding);
std::string_view findingSymbol(ReferenceHealth::Finding::Kind kind);
// Info secondary, low primary, medium orange, high red.
Tint severityTint(ReferenceHealth::Severity severity);
// The notice's date ("finding.date"), then the fixed explanation of a
// not-found or unconfirmed-retraction finding, joined by a space.
std::optional<std::string> findingDetail(const ReferenceHealth::Finding& finding);
// The resolver's address of a notice DOI: the DOI percent-encoded as one
// path ("/" kept) after the resolver's root, so that "#", "?", "<" or ";"
// in a DOI stay part of it. Nothing when no valid https address results.
std::optional<QUrl> noticeLink(std::string_view doi, std::string_view resolver = "https://doi.org/");

class FindingView : public QWidget {
    Q_OBJECT
public:
    FindingView(const ReferenceHealth::Finding& finding, LinkOpener open, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
