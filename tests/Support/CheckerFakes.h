#pragma once
// Test doubles for the checker: a paper source that counts its calls and a
// judge that answers as told; and small builders and readers of records.

#include <map>
#include <mutex>
#include <stdexcept>

#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Retrieval/Judge.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore::Testing {

// Paper texts by cite key; counts every call per key.
class CountingProvider : public PaperTextProvider {
public:
    std::map<std::string, PaperText> texts;

    std::optional<PaperText> text(const Reference& reference) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_[reference.key];
        auto it = texts.find(reference.key);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
    int calls(const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = calls_.find(key);
        return it == calls_.end() ? 0 : it->second;
    }
    int totalCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& [key, count] : calls_) n += count;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> calls_;
};

// Returns `answer` (or throws when `fails`); records what it was given.
class ScriptedJudge : public Judge {
public:
    Judgment answer;
    bool fails = false;
    int calls = 0;
    std::vector<Candidate> lastCandidates;
    std::optional<ModelAnswer> lastAnswer;

    std::string engine() const override { return "rule"; }
    JudgeMethod method() const override { return JudgeMethod{3, std::nullopt, std::nullopt}; }
    Judgment judge(const Claim&, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>&,
                   std::stop_token) override {
        ++calls;
        lastCandidates = candidates;
        if (fails) throw std::runtime_error("judge broke");
        return answer;
    }
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   const std::optional<ModelAnswer>& earlier, std::stop_token stop) override {
        lastAnswer = earlier;
        return judge(claim, candidates, papers, stop);
    }
};

// A readable paper text of the given body paragraphs, all on page 1.
inline PaperText paperText(const std::vector<std::string>& paragraphs) {
    PaperText t;
    t.source = PaperText::Source::given;
    t.pageCount = 1;
    for (const auto& text : paragraphs) {
        Paragraph p;
        p.index = static_cast<std::int64_t>(t.paragraphs.size());
        p.page = 1;
        p.kind = Paragraph::Kind::body;
        p.text = text;
        t.paragraphs.push_back(std::move(p));
    }
    return t;
}

inline Claim claimCiting(const std::string& text, const std::vector<std::string>& keys, std::int64_t index = 0) {
    Claim c;
    c.index = index;
    c.text = text;
    c.sourceText = text;
    for (const auto& k : keys) c.works.push_back(CitedWork{k, std::nullopt, std::nullopt});
    return c;
}

// The issues as their raw values, in order.
inline std::vector<std::string> rawIssues(const std::vector<Issue>& issues) {
    std::vector<std::string> out;
    for (Issue i : issues) out.emplace_back(QuorlatSupport::rawValue(i));
    return out;
}

}  // namespace CheckCore::Testing
