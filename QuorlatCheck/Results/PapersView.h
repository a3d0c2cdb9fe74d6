#pragma once
// The papers tab: every cited work, one row per cite key, telling whether
// the check could read its paper (from a PDF or a text a sibling
// application handed over), found a PDF it could not read, found none, or
// found no bibliography entry for the key. Missing papers offer a link
// into the sibling library application and a PDF to pick; a last section
// adds a whole folder of PDFs, with a footer telling where the papers'
// texts go (worded as the own key stands).

#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextPlan.h"
#include "QuorlatCheck/Results/FindingView.h"

class QLabel;
class QVBoxLayout;

namespace QuorlatCheck {

class FamilyTextSection;
class ResultSection;
class ManuscriptSession;

class CheckRun;

// What the user asked to pick: one PDF for a cite key, or a folder.
struct PapersPick {
    enum class Kind { pdf, folder };
    Kind kind = Kind::folder;
    std::string key;  // pdf only

    static PapersPick pdf(std::string key) { return {Kind::pdf, std::move(key)}; }
    static PapersPick folder() { return {}; }
    bool operator==(const PapersPick& other) const {
        return kind == other.kind && (kind == Kind::folder || key == other.key);
    }
};

// Asks the user for the file or folder of a pick; nothing when cancelled.
using PapersChooser = std::function<std::optional<std::filesystem::path>(const PapersPick&)>;
// The file dialog: one PDF file, or one folder.
PapersChooser dialogPapersChooser(QWidget* parent);

struct PaperRow {
    enum class Status { read, noPDF, unreadable, notInBibliography };

    std::string key;
    std::optional<std::string> title;
    Status status = Status::noPDF;
    std::optional<std::string> quorlatLink;
    std::optional<FamilyPaperState> family;
    std::optional<std::string> fromQuorlat;  // the sibling edition whose text stands in

    bool operator==(const PaperRow& other) const = default;

    // One row per cited key, in order of first citation. `family`: the
    // sibling applications' progress by cite key.
    static std::vector<PaperRow> rows(const CheckRun& run, const std::map<std::string, FamilyPaperState>& family);
};

std::string_view caseName(PaperRow::Status status);
std::string paperStatusKey(const PaperRow& row);
// A sibling catalog's link that may be opened: one of the sibling
// applications' schemes, or https.
std::optional<QUrl> siblingLink(const std::string& link);

class PapersSections : public QWidget {
    Q_OBJECT
public:
    explicit PapersSections(LinkOpener open, QWidget* parent = nullptr);

    void setOnPick(std::function<void(const PapersPick&)> onPick) { onPick_ = std::move(onPick); }
    // Follows the session's progress with the sibling applications: the
    // family section and each missing paper's state line.
    void setSession(ManuscriptSession* session);
    // The sibling applications' progress by cite key.
    void setFamily(std::function<std::map<std::string, FamilyPaperState>()> family) { family_ = std::move(family); }
    // Draws the run's rows; the sections are made anew only when a row changed.
    void refresh(const CheckRun* run);
    // The notice of a pick that could not be kept (empty: none).
    void setPickFailure(const QString& message);
    // The own key's privacy state the folder section's footer is worded
    // for, read at every refresh (default: ownKeyPrivacyState()).
    void setPrivacyState(std::function<int()> state) { privacyState_ = std::move(state); }
    // Words the folder section's footer (where the papers' texts go) for
    // the privacy state as it stands now, leaving the rows as they are.
    void showPrivacyNote();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild(const std::vector<PaperRow>& rows);

    LinkOpener open_;
    std::function<void(const PapersPick&)> onPick_;
    std::function<std::map<std::string, FamilyPaperState>()> family_;
    QVBoxLayout* layout_;
    QWidget* notice_;
    FamilyTextSection* familySection_;
    QLabel* noticeText_ = nullptr;
    QWidget* content_ = nullptr;
    ResultSection* folderSection_ = nullptr;
    std::function<int()> privacyState_;
    std::optional<std::vector<PaperRow>> shown_;
};

}  // namespace QuorlatCheck
