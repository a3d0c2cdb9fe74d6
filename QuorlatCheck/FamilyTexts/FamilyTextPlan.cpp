#include "QuorlatCheck/FamilyTexts/FamilyTextPlan.h"

#include <algorithm>

#include "CheckCore/Records/DOI.h"

namespace QuorlatCheck {

using CheckCore::FamilyRef;
using CheckCore::FamilyTextAnswer;
using CheckCore::FamilyTextRequest;
using Status = FamilyTextAnswer::Status;

namespace {

std::optional<std::string> normalized(const std::optional<std::string>& doi) {
    if (!doi) return std::nullopt;
    return CheckCore::DOI::normalize(*doi);
}

bool sameRef(const FamilyRef& a, const FamilyRef& b) {
    return a.edition == b.edition && a.library == b.library && a.id == b.id;
}

// An item is addressed to every edition when it has no ref, else to its
// ref's edition.
bool addressedTo(const FamilyTextRequest::Item& item, const std::string& edition) {
    return !item.ref || item.ref->edition == edition;
}

// Rank of an edition name in the tie order: the table's order, then the
// other names by text.
std::pair<std::size_t, std::string> tieRank(const std::string& name) {
    const auto& table = CheckCore::FamilyExchange::editions();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return {i, ""};
    return {table.size(), name};
}

}  // namespace

std::optional<FamilyWantedPaper> FamilyWantedPaper::make(const CheckCore::Reference& reference,
                                                         const std::vector<std::string>& editions) {
    if (editions.empty()) return std::nullopt;
    const auto doi = normalized(reference.doi);
    if (reference.familyRef &&
        std::find(editions.begin(), editions.end(), reference.familyRef->edition) != editions.end())
        return FamilyWantedPaper{reference.key, reference.familyRef, doi};
    if (doi) return FamilyWantedPaper{reference.key, std::nullopt, doi};
    return std::nullopt;
}

std::optional<FamilyWantedPaper> FamilyWantedPaper::make(std::string key, std::optional<FamilyRef> ref,
                                                         std::optional<std::string> doi) {
    auto n = normalized(doi);
    if (!ref && !n) return std::nullopt;
    return FamilyWantedPaper{std::move(key), std::move(ref), std::move(n)};
}

std::string FamilyWantedPaper::exchangeKey() const {
    if (ref) return ref->description();
    return "doi:" + doi.value_or("");
}

FamilyTextRequest::Item FamilyWantedPaper::requestItem() const {
    if (auto item = FamilyTextRequest::Item::make(ref, doi)) return *item;
    return FamilyTextRequest::Item{ref, doi};
}

bool FamilyWantedPaper::matches(const FamilyTextRequest::Item& item) const {
    if (ref) return item.ref && sameRef(*ref, *item.ref);
    if (item.ref || !item.doi || !doi) return false;
    const auto n = CheckCore::DOI::normalize(*item.doi);
    return n && *n == *doi;
}

std::optional<FamilyPaperState> FamilyPaperState::make(Status status, const std::string& edition) {
    switch (status) {
        case Status::ready:
        case Status::pending: return std::nullopt;
        case Status::notOnDevice: return FamilyPaperState{Kind::notOnDevice, edition};
        case Status::noPDF: return FamilyPaperState{Kind::noPDF, edition};
        case Status::notInLibrary: return FamilyPaperState{Kind::notInLibrary, std::nullopt};
        case Status::unreadable: return FamilyPaperState{Kind::unreadable, edition};
        case Status::tooLarge: return FamilyPaperState{Kind::tooLarge, edition};
    }
    return std::nullopt;
}

bool FamilyPaperState::operator==(const FamilyPaperState& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::asked || kind == Kind::notInLibrary) return true;
    return edition == other.edition;
}

const std::vector<Status>& FamilyTextPlan::statusPriority() {
    static const std::vector<Status> order{Status::notOnDevice, Status::noPDF, Status::unreadable, Status::tooLarge,
                                           Status::notInLibrary};
    return order;
}

bool FamilyTextPlan::recentlyAnswered(const FamilyWantedPaper& paper, const FamilyTextShelf::Notes& notes,
                                      const std::vector<Edition>& editions, Date now) {
    bool any = false;
    for (const Edition& edition : editions) {
        if (paper.ref && paper.ref->edition != edition.name) continue;
        any = true;
        auto it = notes.find(edition.name);
        if (it == notes.end() || now - it->second.at >= quietPeriod) return false;
    }
    return any;
}

std::vector<FamilyTextRequest> FamilyTextPlan::requests(const std::vector<FamilyWantedPaper>& papers,
                                                        const std::vector<FamilyTextRequest>& existing, Date now,
                                                        const std::function<std::string()>& makeID) {
    std::vector<const FamilyTextRequest*> recent;
    for (const FamilyTextRequest& request : existing)
        if (now - request.createdAt <= CheckCore::FamilyExchange::staleAfter) recent.push_back(&request);
    std::set<std::string> seen;
    std::vector<FamilyTextRequest::Item> items;
    for (const FamilyWantedPaper& paper : papers) {
        if (!seen.insert(paper.exchangeKey()).second) continue;
        const bool asked = std::any_of(recent.begin(), recent.end(), [&](const FamilyTextRequest* request) {
            return std::any_of(request->papers.begin(), request->papers.end(),
                               [&](const FamilyTextRequest::Item& item) { return paper.matches(item); });
        });
        if (!asked) items.push_back(paper.requestItem());
    }
    std::vector<FamilyTextRequest> out;
    const Date createdAt = CheckCore::FamilyDate::truncated(now);
    for (std::size_t start = 0; start < items.size(); start += CheckCore::FamilyExchange::maxPapers) {
        const std::size_t end = std::min(items.size(), start + CheckCore::FamilyExchange::maxPapers);
        out.emplace_back(makeID(), createdAt,
                         std::vector<FamilyTextRequest::Item>(items.begin() + start, items.begin() + end));
    }
    return out;
}

std::vector<FamilyTextPlan::WakeTarget> FamilyTextPlan::wakeTargets(const std::vector<FamilyWantedPaper>& papers,
                                                                    const std::vector<FamilyTextRequest>& live,
                                                                    const AnswersByRequest& answers,
                                                                    const std::vector<Edition>& editions) {
    std::vector<WakeTarget> targets;
    for (const Edition& edition : editions) {
        for (const FamilyTextRequest& request : live) {
            const bool qualifies = std::any_of(request.papers.begin(), request.papers.end(), [&](const auto& item) {
                return addressedTo(item, edition.name) &&
                       std::any_of(papers.begin(), papers.end(), [&](const auto& p) { return p.matches(item); });
            });
            if (!qualifies) continue;
            if (auto r = answers.find(request.id); r != answers.end())
                if (auto a = r->second.find(edition.name); a != r->second.end() && a->second.complete) continue;
            targets.push_back({edition, request.id});
            break;
        }
    }
    return targets;
}

std::vector<FamilyTextPlan::Edition> FamilyTextPlan::editions(const FamilyTextRequest& request,
                                                              const std::vector<Edition>& among) {
    std::vector<Edition> out;
    for (const Edition& edition : among)
        if (std::any_of(request.papers.begin(), request.papers.end(),
                        [&](const auto& item) { return addressedTo(item, edition.name); }))
            out.push_back(edition);
    return out;
}

bool FamilyTextPlan::isFinished(const FamilyTextRequest& request, const Answers& answers,
                                const std::vector<Edition>& installed, const std::set<std::string>& retrying) {
    for (const Edition& edition : editions(request, installed)) {
        auto it = answers.find(edition.name);
        if (it == answers.end() || !it->second.complete) return false;
        for (const auto& item : it->second.papers)
            if (item.status == Status::pending || item.status == Status::notOnDevice) return false;
        if (retrying.count(edition.name)) return false;
    }
    return true;
}

std::optional<FamilyPaperState> FamilyTextPlan::state(const std::map<std::string, Status>& statuses) {
    for (Status status : statusPriority()) {
        std::vector<std::string> holders;
        for (const auto& [edition, s] : statuses)
            if (s == status) holders.push_back(edition);
        if (holders.empty()) continue;
        std::sort(holders.begin(), holders.end(),
                  [](const std::string& a, const std::string& b) { return tieRank(a) < tieRank(b); });
        return FamilyPaperState::make(status, holders.front());
    }
    return std::nullopt;
}

std::optional<FamilyPaperState> FamilyTextPlan::state(const FamilyWantedPaper& paper,
                                                      const std::optional<FamilyTextShelf::Entry>& entry,
                                                      const std::vector<FamilyTextRequest>& live,
                                                      const AnswersByRequest& answers,
                                                      const std::vector<Edition>& installed,
                                                      const FamilyTextShelf::Notes& notes) {
    if (entry) return FamilyPaperState{FamilyPaperState::Kind::received, entry->edition};
    std::set<std::string> asked;
    std::optional<std::string> pendingEdition;
    std::map<std::string, Status> finals;
    for (const FamilyTextRequest& request : live) {
        const auto requestAnswers = answers.find(request.id);
        for (std::size_t position = 0; position < request.papers.size(); ++position) {
            const auto& item = request.papers[position];
            if (!paper.matches(item)) continue;
            for (const Edition& edition : installed)
                if (addressedTo(item, edition.name)) asked.insert(edition.name);
            if (requestAnswers == answers.end()) continue;
            for (const auto& [edition, answer] : requestAnswers->second) {
                const auto found = std::find_if(answer.papers.begin(), answer.papers.end(), [&](const auto& a) {
                    return a.index == static_cast<std::int64_t>(position);
                });
                if (found == answer.papers.end()) continue;
                if (found->status == Status::ready || found->status == Status::pending) {
                    if (!pendingEdition) pendingEdition = edition;
                } else {
                    finals[edition] = found->status;
                }
            }
        }
    }
    if (pendingEdition) return FamilyPaperState{FamilyPaperState::Kind::pending, pendingEdition};
    for (const std::string& edition : asked)
        if (!finals.count(edition)) return FamilyPaperState{FamilyPaperState::Kind::asked, std::nullopt};
    if (!finals.empty()) return state(finals);
    std::map<std::string, Status> noted;
    for (const auto& [edition, note] : notes) noted[edition] = note.status;
    return state(noted);
}

}  // namespace QuorlatCheck
