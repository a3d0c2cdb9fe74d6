#pragma once
// The judge interfaces. Every judge turns a claim with its ranked candidate
// passages and its cited papers' indexes into a Judgment. Judging blocks
// and may fail; a requested stop throws QuorlatSupport::Cancelled, which callers
// let propagate (it never becomes a judgment).

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Retrieval/PaperIndex.h"

namespace CheckCore {

class Judge {
public:
    virtual ~Judge() = default;

    // The judging engine's identifier ("rule" for the rule judge).
    virtual std::string engine() const = 0;
    // How a judgment of this judge is reached.
    virtual JudgeMethod method() const = 0;

    virtual Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates,
                           const std::vector<PaperIndex>& papers, std::stop_token stop) = 0;

    // The hash of the prompt a model judge would send; nothing by default.
    virtual std::optional<std::string> promptHash(const Claim&, const std::vector<Candidate>&,
                                                  const std::vector<PaperIndex>&) const {
        return std::nullopt;
    }

    // Judging that may reuse an earlier model answer; by default the answer
    // is ignored.
    virtual Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates,
                           const std::vector<PaperIndex>& papers, const std::optional<ModelAnswer>& answer,
                           std::stop_token stop) {
        (void)answer;
        return judge(claim, candidates, papers, stop);
    }
};

// A judge that asks a language model.
class ModelBackedJudge : public Judge {
public:
    // Identifies the model request that judging this claim would send;
    // nothing when no request would be sent.
    virtual std::optional<std::string> requestHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                                   const std::vector<PaperIndex>& papers) const = 0;
    // True when the model runs on this machine.
    virtual bool runsLocally() const = 0;
};

}  // namespace CheckCore
