/*
 * Estimates the tokens and dollars that a list of judge calls will use, and bounds the worst case
 * of a single call. Calls are grouped by paper key in first-seen order. If the scaled prefix
 * reaches the pricing's cacheable minimum, the first call of a group writes the prefix to the
 * cache and later calls read it. The constructor sums these expected usages into totals, per-paper
 * rows, a dollar figure and an upper figure with a quarter more input. summary renders them as
 * text, and toJSON/fromJSON carry the same fields to and from JSON.
 */
#include "CheckCore/Judges/OwnKeyEstimate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "CheckCore/Judges/FixedDecimal.h"
#include "CheckCore/Judges/JSONForms.h"

namespace CheckCore {

namespace {

// Rounds up before the truncating cast; for the non-negative token counts used here, 0.25 × 10 =
// 2.5 gives 3.
std::int64_t ceilOf(double x) { return static_cast<std::int64_t>(std::ceil(x)); }

// Folds v into the running hash h. The result depends on the order of the calls, so hashValue must
// keep mixing its fields in the same order.
void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// Input-side cost of a usage (no output term).
double inputUSD(const OwnKeyUsage& u, const OwnKeyPricing& p) {
    // Rates are per million tokens. For example, 2,000,000 input tokens at a rate of 3 cost 6.
    return (static_cast<double>(u.inputTokens) * p.input +
            static_cast<double>(u.cacheCreationInputTokens) * p.cacheWrite +
            static_cast<double>(u.cacheReadInputTokens) * p.cacheRead) /
           1'000'000.0;
}

std::string decimal(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::size_t OwnKeyCall::hashValue() const {
    // Starts from the paper key's hash and mixes in every other field of the call, body and bounds
    // included.
    std::size_t h = std::hash<std::string>{}(paper);
    mix(h, std::hash<std::string>{}(body));
    mix(h, std::hash<std::string>{}(hash));
    mix(h, std::hash<std::int64_t>{}(prefixTokens));
    mix(h, std::hash<std::int64_t>{}(questionTokens));
    mix(h, std::hash<std::int64_t>{}(paperCount));
    mix(h, prefixBound.hash());
    mix(h, questionBound.hash());
    return h;
}

std::vector<std::vector<OwnKeyCall>> OwnKeyEstimate::groupedByPaper(const std::vector<OwnKeyCall>& calls) {
    std::vector<std::vector<OwnKeyCall>> groups;
    std::unordered_map<std::string, std::size_t> position;
    for (const OwnKeyCall& call : calls) {
        // emplace inserts only the first time a key is seen. Groups therefore keep the order in
        // which papers first appear, and calls keep their order within each group.
        const auto [it, added] = position.emplace(call.paper, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(call);
    }
    return groups;
}

OwnKeyUsage OwnKeyEstimate::expectedUsage(const OwnKeyCall& call, bool prefixCached, const OwnKeyPricing& pricing,
                                          std::int64_t outputTokens) {
    const std::int64_t p = pricing.scaledTokens(call.prefixTokens);
    const std::int64_t q = pricing.scaledTokens(call.questionTokens);
    OwnKeyUsage u;
    // A prefix below the cacheable minimum is plain input; otherwise it is a cache read for a
    // later call of a paper and a cache write for the first. With a minimum of 1024 and q = 50: p
    // = 800 gives 850 input tokens, while p = 5000 gives 50 input tokens plus 5000 cache tokens.
    if (p < pricing.minimumCacheableTokens) {
        u.inputTokens = p + q;
    } else {
        u.inputTokens = q;
        (prefixCached ? u.cacheReadInputTokens : u.cacheCreationInputTokens) = p;
    }
    u.outputTokens = outputTokens;
    return u;
}

OwnKeyUsage OwnKeyEstimate::worstUsage(const OwnKeyCall& call, const OwnKeyPricing& pricing, std::int64_t maxTokens) {
    // Each bound's scaled part is padded by boundMargin and its byte count is added on top. A
    // cacheable prefix is always counted as a cache write, never a read. Whether it is cacheable
    // is decided from the expected prefix tokens, not the bound.
    const std::int64_t wp = pricing.scaledTokens(call.prefixBound.scaled, boundMargin) + call.prefixBound.bytes;
    const std::int64_t wq = pricing.scaledTokens(call.questionBound.scaled, boundMargin) + call.questionBound.bytes;
    OwnKeyUsage u;
    if (pricing.scaledTokens(call.prefixTokens) < pricing.minimumCacheableTokens) {
        u.inputTokens = wq + wp;
    } else {
        u.inputTokens = wq;
        u.cacheCreationInputTokens = wp;
    }
    u.outputTokens = maxTokens;
    return u;
}

double OwnKeyEstimate::worstCaseUSD(const OwnKeyCall& call, const OwnKeyPricing& pricing, std::int64_t maxTokens,
                                    const std::vector<OwnKeyPricing>& fallbacks) {
    const OwnKeyUsage u = worstUsage(call, pricing, maxTokens);
    // Without fallbacks, the primary pricing alone prices the worst usage.
    if (fallbacks.empty()) return pricing.usd(u);
    // With fallbacks, the primary's input cost is added to the dearest fallback's input cost. All
    // maxTokens of output are priced at the highest output rate among the primary and every
    // fallback.
    double dearestInput = 0;
    double dearestOutput = pricing.output;
    for (const OwnKeyPricing& f : fallbacks) {
        dearestInput = std::max(dearestInput, inputUSD(u, f));
        dearestOutput = std::max(dearestOutput, f.output);
    }
    return inputUSD(u, pricing) + dearestInput + static_cast<double>(maxTokens) * dearestOutput / 1'000'000.0;
}

OwnKeyEstimate::OwnKeyEstimate(const std::vector<OwnKeyCall>& callList, std::string modelLabel,
                               const OwnKeyPricing& pricing, std::int64_t outputPerCall, std::int64_t cached)
    : model(std::move(modelLabel)),
      calls(static_cast<std::int64_t>(callList.size())),
      cachedAlready(cached),
      outputTokensPerCall(outputPerCall),
      tokenScale(pricing.tokenScale) {
    // Only the first call in each paper group is priced as a cache write; j > 0 makes the rest
    // cache reads.
    for (const auto& group : groupedByPaper(callList)) {
        double groupUSD = 0;
        for (std::size_t j = 0; j < group.size(); ++j) {
            const OwnKeyUsage u = expectedUsage(group[j], j > 0, pricing, outputTokensPerCall);
            inputTokens += u.inputTokens;
            cacheWriteTokens += u.cacheCreationInputTokens;
            cacheReadTokens += u.cacheReadInputTokens;
            groupUSD += pricing.usd(u);
        }
        // Each row takes its key and scaled prefix from the group's first call.
        perPaper.push_back(Paper{group.front().paper, static_cast<std::int64_t>(group.size()),
                                 pricing.scaledTokens(group.front().prefixTokens), groupUSD});
        usd += groupUSD;
    }
    papers = static_cast<std::int64_t>(perPaper.size());
    // Counts the calls that cover more than one paper.
    multiPaperCalls =
        std::count_if(callList.begin(), callList.end(), [](const OwnKeyCall& c) { return c.paperCount > 1; });
    outputTokens = outputTokensPerCall * calls;
    // Adds a quarter more of each input kind, each rounded up and priced at its own rate. For
    // example, 10 input tokens add ceil(2.5) = 3 tokens at pricing.input per million. Output is
    // not inflated.
    upperUSD = usd + (static_cast<double>(ceilOf(0.25 * static_cast<double>(inputTokens))) * pricing.input +
                      static_cast<double>(ceilOf(0.25 * static_cast<double>(cacheWriteTokens))) * pricing.cacheWrite +
                      static_cast<double>(ceilOf(0.25 * static_cast<double>(cacheReadTokens))) * pricing.cacheRead) /
                         1'000'000.0;
}

OwnKeyEstimate::CapDecision OwnKeyEstimate::capDecision(std::optional<double> cap) const {
    // An estimate with no calls never needs a cap. Otherwise a missing cap is reported before any
    // comparison, and only a usd strictly above the cap counts as over. The decision uses usd, not
    // upperUSD.
    if (calls == 0) return Within{};
    if (!cap) return MissingCap{};
    if (usd > *cap) return Over{usd, *cap};
    return Within{};
}

std::string OwnKeyEstimate::compactTokens(std::int64_t n) {
    // Examples: 999 gives "999", 1500 gives "1.5k" and 2,340,000 gives "2.34M".
    if (n < 1000) return decimal(n);
    if (n < 1'000'000) return fixedDecimal(static_cast<double>(n) / 1000.0, 1) + "k";
    return fixedDecimal(static_cast<double>(n) / 1'000'000.0, 2) + "M";
}

std::string OwnKeyEstimate::summary() const {
    std::string out = "- 見積もり(" + model + "、文字数からの token × " + fixedDecimal(tokenScale, 2) + "): 送る問い " +
                      decimal(calls) + "(論文の組 " + decimal(papers) + "、うち 2 本以上の論文をまとめた問い " +
                      decimal(multiPaperCalls) + "。控えにあって送らない " + decimal(cachedAlready) + ")、入力 " +
                      compactTokens(inputTokens) + "・キャッシュ書き込み " + compactTokens(cacheWriteTokens) +
                      "・キャッシュ読み込み " + compactTokens(cacheReadTokens) + "・出力 " +
                      compactTokens(outputTokens) + " token(1 問 " + decimal(outputTokensPerCall) + ")、およそ $" +
                      fixedDecimal(usd, 2) + "\n";
    out += "  - 入力がさらに " + fixedDecimal(25, 0) + "% 多いときの上の目安: $" + fixedDecimal(upperUSD, 2) + "\n";
    if (!perPaper.empty()) {
        // Sorts a copy by cost, dearest first. The stable sort keeps paper order among ties, and
        // at most five papers are listed.
        std::vector<Paper> dearest = perPaper;
        std::stable_sort(dearest.begin(), dearest.end(), [](const Paper& a, const Paper& b) { return a.usd > b.usd; });
        if (dearest.size() > 5) dearest.resize(5);
        out += "  - 高い論文: ";
        for (std::size_t i = 0; i < dearest.size(); ++i) {
            if (i > 0) out += "、";
            out += dearest[i].key + " " + decimal(dearest[i].calls) + " 問・前の部分 " +
                   compactTokens(dearest[i].prefixTokens) + " token・$" + fixedDecimal(dearest[i].usd, 2);
        }
        out += "\n";
    }
    return out;
}

QuorlatSupport::Json toJSON(const OwnKeyEstimate::Paper& record) {
    return QuorlatSupport::Json{
        {"key", record.key}, {"calls", record.calls}, {"prefixTokens", record.prefixTokens}, {"usd", record.usd}};
}

OwnKeyEstimate::Paper fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyEstimate::Paper>) {
    QuorlatSupport::JsonReader r(json, "paper estimate");
    return OwnKeyEstimate::Paper{r.string("key"), r.integer("calls"), r.integer("prefixTokens"), r.number("usd")};
}

QuorlatSupport::Json toJSON(const OwnKeyEstimate& record) {
    QuorlatSupport::Json rows = QuorlatSupport::Json::array();
    for (const OwnKeyEstimate::Paper& p : record.perPaper) rows.push_back(toJSON(p));
    return QuorlatSupport::Json{{"model", record.model},
                                {"calls", record.calls},
                                {"papers", record.papers},
                                {"multiPaperCalls", record.multiPaperCalls},
                                {"cachedAlready", record.cachedAlready},
                                {"inputTokens", record.inputTokens},
                                {"cacheWriteTokens", record.cacheWriteTokens},
                                {"cacheReadTokens", record.cacheReadTokens},
                                {"outputTokens", record.outputTokens},
                                {"outputTokensPerCall", record.outputTokensPerCall},
                                {"tokenScale", record.tokenScale},
                                {"usd", record.usd},
                                {"upperUSD", record.upperUSD},
                                {"perPaper", std::move(rows)}};
}

// Reads back every field that toJSON writes, including the per-paper rows. Missing or mistyped
// fields are handled by JsonReader.
OwnKeyEstimate fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyEstimate>) {
    QuorlatSupport::JsonReader r(json, "estimate");
    OwnKeyEstimate e;
    e.model = r.string("model");
    e.calls = r.integer("calls");
    e.papers = r.integer("papers");
    e.multiPaperCalls = r.integer("multiPaperCalls");
    e.cachedAlready = r.integer("cachedAlready");
    e.inputTokens = r.integer("inputTokens");
    e.cacheWriteTokens = r.integer("cacheWriteTokens");
    e.cacheReadTokens = r.integer("cacheReadTokens");
    e.outputTokens = r.integer("outputTokens");
    e.outputTokensPerCall = r.integer("outputTokensPerCall");
    e.tokenScale = r.number("tokenScale");
    e.usd = r.number("usd");
    e.upperUSD = r.number("upperUSD");
    e.perPaper = r.list<OwnKeyEstimate::Paper>(
        "perPaper", [](const QuorlatSupport::Json& v) { return QuorlatSupport::fromJSON<OwnKeyEstimate::Paper>(v); });
    return e;
}

}  // namespace CheckCore
