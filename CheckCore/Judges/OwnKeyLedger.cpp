/*
 * Tallies what judging with the user's own key cost, behind one mutex: calls, cache hits, retries,
 * errors, token usage, dollars, per-call seconds, stop kinds and sentences left to the rules. It
 * renders the tallies as a Japanese report line or as JSON. Every recorder takes the lock, so
 * threads can share one ledger. report works from the copy that totals() returns, so formatting
 * runs without the lock. OwnKeyBudget keeps a separate dollar cap: reserve an amount before a
 * call, then settle it with the real cost.
 */
#include "CheckCore/Judges/OwnKeyLedger.h"

#include <algorithm>
#include <cmath>

#include "CheckCore/Judges/FixedDecimal.h"
#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/Judges/OwnKeyEstimate.h"

namespace CheckCore {

// Copies the totals under the lock, so a reader never sees a half-applied record().
OwnKeyLedger::Totals OwnKeyLedger::totals() const {
    std::lock_guard guard(lock_);
    return t_;
}

// A cached reply counts only as a cache hit and adds no call, usage, cost or timing. A reply
// without pricing adds tokens but no dollars.
void OwnKeyLedger::record(const OwnKeyReply& reply, const std::optional<OwnKeyPricing>& pricing, double seconds) {
    std::lock_guard guard(lock_);
    if (reply.fromCache) {
        ++t_.cacheHits;
        return;
    }
    ++t_.calls;
    t_.usage += reply.usage;
    if (pricing) t_.usd += pricing->usd(reply.usage);
    // Holds one duration per uncached reply, so report() can take their median.
    t_.seconds.push_back(seconds);
    if (reply.stop == OwnKeyReply::Stop::truncated) ++t_.truncated;
    if (reply.stop == OwnKeyReply::Stop::refused) ++t_.refusals;
    if (reply.servedByFallback) ++t_.servedByFallback;
}

void OwnKeyLedger::recordRetry() {
    std::lock_guard guard(lock_);
    ++t_.retries;
}

void OwnKeyLedger::recordError() {
    std::lock_guard guard(lock_);
    ++t_.errors;
}

// Raises the same counter that record() raises for a reply marked fromCache.
void OwnKeyLedger::recordCacheHit() {
    std::lock_guard guard(lock_);
    ++t_.cacheHits;
}

void OwnKeyLedger::recordSkippedByCap() {
    std::lock_guard guard(lock_);
    ++t_.skippedByCap;
}

// The map keeps one count per distinct reason, and a repeated reason raises its existing count.
void OwnKeyLedger::recordUnjudged(const std::string& reason) {
    std::lock_guard guard(lock_);
    ++t_.unjudged;
    ++t_.unjudgedReasons[reason];
}

std::string OwnKeyLedger::report(const std::string& label) const {
    const Totals t = totals();
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    const auto compact = &OwnKeyEstimate::compactTokens;
    std::string out = "- 自分のキー(" + label + "): 送った問い " + n(t.calls) + "(控えから " + n(t.cacheHits) +
                      "・やり直し " + n(t.retries) + "・届かなかった " + n(t.errors) + "・上限で見送り " +
                      n(t.skippedByCap) + ")、";
    out += "入力 " + compact(t.usage.inputTokens) + "・キャッシュ書き込み " +
           compact(t.usage.cacheCreationInputTokens) + "・";
    out += "キャッシュ読み込み " + compact(t.usage.cacheReadInputTokens) + "・出力 " + compact(t.usage.outputTokens) +
           " token";
    // The input sum covers fresh, cache-write and cache-read tokens. For example, 200 read out of
    // 1000 in total gives "20%". With no input at all, an en dash is shown instead of dividing by
    // zero.
    const double input = static_cast<double>(t.usage.inputTokens) +
                         static_cast<double>(t.usage.cacheCreationInputTokens) +
                         static_cast<double>(t.usage.cacheReadInputTokens);
    const std::string share =
        input == 0 ? "\u2013" : fixedDecimal(static_cast<double>(t.usage.cacheReadInputTokens) * 100 / input, 0) + "%";
    out += "(入力のうちキャッシュから " + share + ")、";
    std::vector<double> seconds = t.seconds;
    std::sort(seconds.begin(), seconds.end());
    // For an even count this takes the upper middle: sorted {1,2,3,4} gives index 2, which is 3.
    // With no timed call it is 0.
    const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
    out += "およそ $" + fixedDecimal(t.usd, 2) + "、断られた " + n(t.refusals) + "・代わりのモデルが答えた " +
           n(t.servedByFallback) + "・max_tokens で切れた " + n(t.truncated) + "、1 問の秒 中央値 " +
           fixedDecimal(median, 1) + "\n";
    // The unjudged line appears only when at least one sentence fell back to the rules.
    if (t.unjudged >= 1) {
        out += "  - 判定せず規則に戻した文 " + n(t.unjudged) + "(";
        bool first = true;
        for (const auto& [reason, count] : t.unjudgedReasons) {  // a map: sorted by reason
            if (!first) out += "、";
            first = false;
            out += reason + " " + n(count);
        }
        out += ")\n";
    }
    return out;
}

// Writes every Totals field, including each duration in seconds, so that fromJSON below can
// rebuild the whole record.
QuorlatSupport::Json toJSON(const OwnKeyLedger::Totals& record) {
    QuorlatSupport::Json reasons = QuorlatSupport::Json::object();
    for (const auto& [reason, count] : record.unjudgedReasons) reasons[reason] = count;
    return QuorlatSupport::Json{{"calls", record.calls},         {"cacheHits", record.cacheHits},
                                {"usage", toJSON(record.usage)}, {"usd", record.usd},
                                {"refusals", record.refusals},   {"servedByFallback", record.servedByFallback},
                                {"truncated", record.truncated}, {"retries", record.retries},
                                {"errors", record.errors},       {"skippedByCap", record.skippedByCap},
                                {"unjudged", record.unjudged},   {"unjudgedReasons", std::move(reasons)},
                                {"seconds", record.seconds}};
}

// Reads each field by name. If unjudgedReasons is not an object or seconds is not a list, it
// throws a typeMismatch JsonError before filling them.
OwnKeyLedger::Totals fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyLedger::Totals>) {
    QuorlatSupport::JsonReader r(json, "ledger totals");
    OwnKeyLedger::Totals t;
    t.calls = r.integer("calls");
    t.cacheHits = r.integer("cacheHits");
    t.usage = QuorlatSupport::fromJSON<OwnKeyUsage>(r.require("usage"));
    t.usd = r.number("usd");
    t.refusals = r.integer("refusals");
    t.servedByFallback = r.integer("servedByFallback");
    t.truncated = r.integer("truncated");
    t.retries = r.integer("retries");
    t.errors = r.integer("errors");
    t.skippedByCap = r.integer("skippedByCap");
    t.unjudged = r.integer("unjudged");
    const QuorlatSupport::Json& reasons = r.require("unjudgedReasons");
    if (!reasons.is_object())
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                        "ledger totals: unjudgedReasons is not an object");
    for (const auto& [reason, count] : reasons.items())
        t.unjudgedReasons[reason] = QuorlatSupport::asInteger(count, reason);
    const QuorlatSupport::Json& seconds = r.require("seconds");
    if (!seconds.is_array())
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                        "ledger totals: seconds is not a list");
    for (const auto& s : seconds) t.seconds.push_back(QuorlatSupport::asNumber(s, "seconds"));
    return t;
}

// Refuses NaN, infinite or negative amounts, and any amount that would push spent plus reserved
// past the cap. For example, cap 5, spent 3, reserved 1.5 and amount 0.6 gives 5.1, so it returns
// false. Writing the test as a negated >= also makes a NaN cap refuse.
bool OwnKeyBudget::reserve(double amount) {
    if (!std::isfinite(amount) || amount < 0) return false;
    std::lock_guard guard(lock_);
    if (!(cap_ >= spent_ + reserved_ + amount)) return false;
    reserved_ += amount;
    return true;
}

// Releases the reservation, where a non-finite or non-positive one releases nothing, and clamps
// reserved_ at 0. It then adds the spend; when the spend is NaN, infinite or negative, the
// released amount is charged instead. For example, reserved_ 1.5 and settle(0.6, 0.2) leaves
// reserved_ at 0.9 and adds 0.2 to spent_.
void OwnKeyBudget::settle(double reserved, double spent) {
    std::lock_guard guard(lock_);
    const double released = std::isfinite(reserved) && reserved > 0 ? reserved : 0;
    const double left = reserved_ - released;
    reserved_ = std::isnan(left) || left < 0 ? 0 : left;
    spent_ += std::isfinite(spent) && spent >= 0 ? spent : released;
}

double OwnKeyBudget::spentUSD() const {
    std::lock_guard guard(lock_);
    return spent_;
}

double OwnKeyBudget::reservedUSD() const {
    std::lock_guard guard(lock_);
    return reserved_;
}

}  // namespace CheckCore
