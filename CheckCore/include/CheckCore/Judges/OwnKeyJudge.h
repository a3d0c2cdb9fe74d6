#pragma once
// The own-key judge: a claim is judged by a hosted model that the user
// reaches with their own key. It sends the whole text of every paper the
// claim cites, as numbered paragraphs, in one request, and asks for a
// verdict and the numbers of the paragraphs the verdict rests on. The
// picked paragraphs become evidence; the model judge's answer rule gives
// the verdict, issues and signals; the rule judge answers (engine marked
// "(fallback)") whenever no usable answer comes back.
//
// Building a request is pure and deterministic: the same claim and papers
// give the same body bytes and hash, which key stored answers and the cost
// quote.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeyEstimate.h"
#include "CheckCore/Judges/OwnKeyLedger.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Retrieval/Judge.h"
#include "CheckCore/Retrieval/RuleJudge.h"

namespace CheckCore {

// The text model that never generates: the model judge's answer rule is
// used with it for answers that came from elsewhere.
class OverlayOnly : public TextModel {
public:
    std::string name() const override { return "overlay-only"; }
    // Throws OwnKeyError::malformedResponse whatever it is given.
    std::string generate(const std::string&, const std::string&, const std::optional<std::string>&, std::int64_t,
                         std::stop_token) override {
        throw OwnKeyError::malformedResponse();
    }
};

class OwnKeyJudge : public ModelBackedJudge {
public:
    static constexpr std::int64_t promptVersion = 1;

    // One cited paper as the model sees it.
    struct NumberedPaper {
        std::string key;
        std::string text;  // header and numbered paragraphs
        // Paragraph n (from 1) is passage passages[n - 1] of the index.
        std::vector<std::int64_t> passages;
        std::optional<std::string> label;  // "A", "B", ... in a request over several papers

        NumberedPaper(const PaperIndex& index, std::optional<std::string> label = std::nullopt);
        bool operator==(const NumberedPaper&) const = default;
    };

    struct Request {
        std::vector<NumberedPaper> papers;  // one element: a single-paper request
        std::vector<PaperIndex> indexes;    // the papers' indexes, same order
        OwnKeyPrompt prompt;
        std::string body;
        std::string hash;

        bool isMultiPaper() const noexcept { return papers.size() > 1; }
    };

    // The parsed answer to a single-paper request.
    struct PaperAnswer {
        std::string verdict;
        std::vector<std::int64_t> paragraphs;  // each at most once, in the answer's order
        std::optional<std::string> reason;

        bool operator==(const PaperAnswer&) const = default;
        // None when the text holds no JSON object or no valid verdict.
        static std::optional<PaperAnswer> parse(std::string_view text);
    };

    struct Pick {
        std::int64_t paper = 0;      // position among the request's papers
        std::int64_t paragraph = 0;  // as numbered in that paper (may be out of range)
        bool operator==(const Pick&) const = default;
    };

    struct Reading {
        std::string verdict;
        std::vector<Pick> picks;
        std::optional<std::string> reason;
        std::optional<std::string> answeredBy;  // the fallback model that answered, or "fallback"
        bool operator==(const Reading&) const = default;
    };

    std::shared_ptr<const OwnKeyDialect> dialect;
    std::shared_ptr<OwnKeyTransport> transport;
    bool checksNumbers;
    bool checksWording;
    bool checksHedges;
    bool overlaysRules;
    RuleJudge fallback;
    std::shared_ptr<OwnKeyLedger> ledger;  // receives the unjudged reasons; may be null

    OwnKeyJudge(std::shared_ptr<const OwnKeyDialect> dialect, std::shared_ptr<OwnKeyTransport> transport,
                bool checksNumbers, bool checksWording, bool checksHedges, bool overlaysRules, RuleJudge fallback,
                std::shared_ptr<OwnKeyLedger> ledger = nullptr)
        : dialect(std::move(dialect)),
          transport(std::move(transport)),
          checksNumbers(checksNumbers),
          checksWording(checksWording),
          checksHedges(checksHedges),
          overlaysRules(overlaysRules),
          fallback(std::move(fallback)),
          ledger(std::move(ledger)) {}

    // --- Requests ---

    // None exactly when `papers` is empty. No input or output.
    std::optional<Request> request(const Claim& claim, const std::vector<PaperIndex>& papers) const;
    // The planned call of the claim's request, or nothing without one.
    std::vector<OwnKeyCall> calls(const Claim& claim, const std::vector<PaperIndex>& papers) const;

    // "A" ... "Z", "AA", ... (bijective base 26).
    static std::string paperLabel(std::size_t position);
    static std::string question(std::string_view sentence, std::int64_t cited);
    static std::string question(std::string_view sentence, std::int64_t cited, std::int64_t shown);
    static OwnKeyPrompt singlePaperPrompt(const NumberedPaper& paper, const Claim& claim, std::int64_t cited);
    static OwnKeyPrompt multiPaperPrompt(const std::vector<NumberedPaper>& papers, const Claim& claim,
                                         std::int64_t cited);
    // The indexes with later duplicates of a key dropped, order kept.
    static std::vector<PaperIndex> uniquePapers(const std::vector<PaperIndex>& papers);

    // The fixed texts.
    static std::string_view singlePaperSystem();
    static std::string_view singlePaperSchema();
    static std::string_view multiPaperSystem();
    static std::string_view multiPaperSchema();

    // --- The judge interfaces ---

    std::string engine() const override;
    JudgeMethod method() const override;
    // The request's hash; the candidates are ignored.
    std::optional<std::string> requestHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                           const std::vector<PaperIndex>& papers) const override;
    bool runsLocally() const override { return false; }

    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   std::stop_token stop) override;
    // Reuses `answer` when it fits the request; otherwise sends. Fails
    // only with QuorlatSupport::Cancelled (sending was stopped) or with an error
    // of the fallback rule judge.
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   const std::optional<ModelAnswer>& answer, std::stop_token stop) override;

    // --- Readings and judgments ---

    static std::optional<Reading> reading(std::string_view text, const Request& request,
                                          std::optional<std::string> answeredBy);
    // Verdict, picks and reason of an answer to a request over papers with
    // these labels.
    static std::optional<Reading> multiPaperAnswer(std::string_view text, const std::vector<std::string>& labels);
    // The position of the paper a label names ("b", " B ", "Paper B").
    static std::optional<std::int64_t> paperPosition(std::string_view label, const std::vector<std::string>& labels);
    // An earlier recorded answer mapped onto the request; none when it does
    // not fit.
    static std::optional<Reading> reading(const ModelAnswer& earlier, const Request& request);
    Judgment judgment(const Reading& reading, const Request& request, const Claim& claim,
                      const std::vector<Candidate>& candidates, bool reused) const;
    static std::optional<Candidate> evidence(std::int64_t paragraph, const NumberedPaper& paper,
                                             const PaperIndex& index, const Claim& claim,
                                             const std::vector<Candidate>& candidates);
    static ModelAnswer modelAnswer(const Reading& reading, const Request& request);
    // The reason recorded for a reply that gives no judgment, or for a
    // failure of sending (not a cancellation).
    static std::string unjudgedReason(const OwnKeyReply& reply);

private:
    Judgment fallbackJudgment(const std::string& reason, const Claim& claim, const std::vector<Candidate>& candidates,
                              const std::vector<PaperIndex>& papers, std::stop_token stop);
};

}  // namespace CheckCore
