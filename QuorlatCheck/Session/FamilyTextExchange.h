#pragma once
// What an open manuscript asks of the exchange of paper texts with the
// sibling applications: whether it can run, which siblings are installed,
// which cited papers have no local PDF, one pass of asking and collecting,
// and the sharing of trail summaries. The application's family text center
// provides it; tests give fakes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Records/Reference.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextPlan.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"

namespace QuorlatCheck {

class CheckRun;

class FamilyTextExchange {
public:
    enum class Availability {
        unavailable,  // no usable family folder
        noQuorlat,    // no sibling application installed
        on,
    };

    // What one pass gave, each by the wanted papers' exchange keys.
    struct Pass {
        std::map<std::string, FamilyPaperState> states;
        std::map<std::string, FamilyTextShelf::Entry> received;
        // The siblings with unanswered requests, in the order to wake them.
        std::vector<FamilyTextPlan::WakeTarget> toWake;
    };

    virtual ~FamilyTextExchange() = default;

    // On the interface thread, without waiting on the disk for long.
    virtual Availability availability() = 0;
    virtual std::vector<CheckCore::FamilyExchange::Edition> installedEditions() = 0;
    // The run's cited works (key and reference, one per key) that neither a
    // picked PDF nor a papers folder provides.
    virtual std::vector<std::pair<std::string, CheckCore::Reference>> missingPapers(const CheckRun& run) = 0;

    // One pass over the wanted papers: requests written, answers collected
    // into the shelf. Blocking, on a worker thread. Nothing when the
    // exchange cannot run.
    virtual std::optional<Pass> exchange(const std::vector<FamilyWantedPaper>& wanted) = 0;

    // Shares a saved trail's summary with the siblings (on the interface
    // thread; the file is written later): the manuscript identifier it is
    // published under, or nothing when skipped or when it cannot be.
    virtual std::optional<std::string> publishTrailSummary(const CheckCore::Trail& trail, bool skip) = 0;
};

const char* caseName(FamilyTextExchange::Availability availability) noexcept;

// The session's progress of asking the siblings for paper texts.
struct FamilyTextProgress {
    FamilyTextExchange::Availability availability = FamilyTextExchange::Availability::unavailable;
    std::map<std::string, FamilyPaperState> states;  // by citation key, as the last pass reported
    std::set<std::string> askable;                   // citation keys the siblings could be asked for
    std::vector<FamilyTextPlan::WakeTarget> toWake;
    std::optional<std::string> calling;  // the edition woken last, until it replies or the chain ends
    std::set<std::string> arrived;       // keys whose text came after the then current run started

    // States that are `received`; states that are `pending` or `asked`.
    std::int64_t receivedCount() const;
    std::int64_t waitingCount() const;

    bool operator==(const FamilyTextProgress& other) const = default;
};

}  // namespace QuorlatCheck
