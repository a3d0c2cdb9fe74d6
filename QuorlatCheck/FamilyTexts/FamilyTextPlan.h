#pragma once
// Planning the exchange of paper texts: which cited papers are asked of the
// sibling applications, in requests of at most 500 papers; which request
// each installed sibling is woken for; when a request is finished; and
// which state each wanted paper shows.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/Family/FamilyTextRequest.h"
#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

// A cited paper whose text a sibling may provide. Has a ref or a DOI.
struct FamilyWantedPaper {
    std::string key;  // the citation key
    std::optional<CheckCore::FamilyRef> ref;
    std::optional<std::string> doi;  // normalised

    // Nothing without installed editions; the reference's family ref is
    // kept only when its edition is installed; otherwise a DOI that
    // normalises is needed.
    static std::optional<FamilyWantedPaper> make(const CheckCore::Reference& reference,
                                                 const std::vector<std::string>& editions);
    static std::optional<FamilyWantedPaper> make(std::string key, std::optional<CheckCore::FamilyRef> ref,
                                                 std::optional<std::string> doi);

    // The ref's text form, else "doi:" and the DOI.
    std::string exchangeKey() const;
    CheckCore::FamilyTextRequest::Item requestItem() const;
    // The same paper: by ref when the paper has one, else by DOI between
    // items without ref.
    bool matches(const CheckCore::FamilyTextRequest::Item& item) const;

    bool operator==(const FamilyWantedPaper& other) const = default;
};

// What the application shows for one wanted paper. The first six carry the
// edition the state is about.
struct FamilyPaperState {
    enum class Kind { received, pending, notOnDevice, noPDF, unreadable, tooLarge, asked, notInLibrary };
    Kind kind = Kind::asked;
    std::optional<std::string> edition;

    // The state of a final answer status; nothing for ready and pending.
    static std::optional<FamilyPaperState> make(CheckCore::FamilyTextAnswer::Status status, const std::string& edition);

    bool operator==(const FamilyPaperState& other) const;
};
using QuorlatSupport::caseName;

struct FamilyTextPlan {
    FamilyTextPlan() = delete;

    using Date = CheckCore::FamilyDate::Date;
    using Edition = CheckCore::FamilyExchange::Edition;
    using Answers = std::map<std::string, CheckCore::FamilyTextAnswer>;  // by edition name
    using AnswersByRequest = std::map<std::string, Answers>;

    // A note younger than this keeps the paper from being asked again.
    static constexpr std::chrono::seconds quietPeriod{86400};
    // The final statuses in the order in which they win.
    static const std::vector<CheckCore::FamilyTextAnswer::Status>& statusPriority();

    struct WakeTarget {
        Edition edition;
        std::string request;
        bool operator==(const WakeTarget& other) const = default;
    };

    static bool recentlyAnswered(const FamilyWantedPaper& paper, const FamilyTextShelf::Notes& notes,
                                 const std::vector<Edition>& editions, Date now);
    static std::vector<CheckCore::FamilyTextRequest> requests(const std::vector<FamilyWantedPaper>& papers,
                                                              const std::vector<CheckCore::FamilyTextRequest>& existing,
                                                              Date now, const std::function<std::string()>& makeID);
    static std::vector<WakeTarget> wakeTargets(const std::vector<FamilyWantedPaper>& papers,
                                               const std::vector<CheckCore::FamilyTextRequest>& live,
                                               const AnswersByRequest& answers, const std::vector<Edition>& editions);

    static std::vector<Edition> editions(const CheckCore::FamilyTextRequest& request,
                                         const std::vector<Edition>& among);
    static bool isFinished(const CheckCore::FamilyTextRequest& request, const Answers& answers,
                           const std::vector<Edition>& editions, const std::set<std::string>& retrying);
    static std::optional<FamilyPaperState> state(const FamilyWantedPaper& paper,
                                                 const std::optional<FamilyTextShelf::Entry>& entry,
                                                 const std::vector<CheckCore::FamilyTextRequest>& live,
                                                 const AnswersByRequest& answers, const std::vector<Edition>& editions,
                                                 const FamilyTextShelf::Notes& notes);
    static std::optional<FamilyPaperState> state(
        const std::map<std::string, CheckCore::FamilyTextAnswer::Status>& statuses);
};

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::FamilyPaperState::Kind> {
    using V = QuorlatCheck::FamilyPaperState::Kind;
    static constexpr std::array<std::pair<V, std::string_view>, 8> table{{
        {V::received, "received"},
        {V::pending, "pending"},
        {V::notOnDevice, "notOnDevice"},
        {V::noPDF, "noPDF"},
        {V::unreadable, "unreadable"},
        {V::tooLarge, "tooLarge"},
        {V::asked, "asked"},
        {V::notInLibrary, "notInLibrary"},
    }};
};
