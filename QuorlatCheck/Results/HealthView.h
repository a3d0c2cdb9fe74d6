#pragma once
// The references tab: the health of the manuscript's reference list as the
// run's report gives it. References with findings first (worst first),
// then duplicate entries, keys without an entry, entries nothing cites,
// and the references without findings; before a report exists, why there
// is none (no bibliography) or that it is being checked; and, when the
// references were not looked up online, a notice with the switch that
// turns look-up on and checks again.

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CheckCore/Records/Reference.h"
#include "QuorlatCheck/Results/FindingView.h"
#include "ReferenceHealth/Model/HealthReport.h"

class QVBoxLayout;

namespace QuorlatCheck {

class CheckRun;
class SettingsStore;

// A bibliography title as shown: BibTeX markup removed, "---" as an em dash,
// then "--" as an en dash.
std::string displayTitle(const std::string& bibTitle);

struct HealthRow {
    std::string key;
    std::optional<std::string> title;
    ReferenceHealth::Existence existence = ReferenceHealth::Existence::notChecked;
    // Without the duplicate, undefined-key and unused-key findings.
    std::vector<ReferenceHealth::Finding> findings;

    static HealthRow make(const ReferenceHealth::ItemHealth& item,
                          const std::unordered_map<std::string, CheckCore::Reference>& references);
};

struct HealthRows {
    std::vector<HealthRow> flagged;  // worst severity first, report order among equals
    std::vector<HealthRow> fine;     // report order
};
HealthRows healthRows(const ReferenceHealth::HealthReport& report,
                      const std::unordered_map<std::string, CheckCore::Reference>& references);

class HealthSections : public QWidget {
    Q_OBJECT
public:
    HealthSections(SettingsStore& settings, LinkOpener open, QWidget* parent = nullptr);

    // Checks the manuscript again (after look-up was turned on).
    void setRecheck(std::function<void()> recheck) { recheck_ = std::move(recheck); }
    // Draws the run's report; the sections are made anew only when the
    // report or the look-up setting changed.
    void refresh(const CheckRun* run);

private:
    void rebuild(const CheckRun& run);

    SettingsStore& settings_;
    LinkOpener open_;
    std::function<void()> recheck_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    const CheckRun* shownRun_ = nullptr;
    std::optional<std::size_t> shownReport_;
    bool shownLookUp_ = false;
    bool shown_ = false;
};

}  // namespace QuorlatCheck
