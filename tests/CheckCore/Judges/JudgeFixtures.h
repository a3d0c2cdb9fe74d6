#pragma once
// Builders shared by the model judge's tests: candidates, claims and a
// scripted text model that answers from a list and records every question.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"

namespace CheckCoreTest {

inline CheckCore::Candidate candidate(std::string text, std::int64_t page = 1, std::int64_t index = 0,
                                      std::vector<std::string> matched = {}, std::string key = "k",
                                      double coverage = 0.8) {
    CheckCore::Candidate c;
    c.key = std::move(key);
    c.paragraph.index = index;
    c.paragraph.page = page;
    c.paragraph.kind = CheckCore::Paragraph::Kind::body;
    c.paragraph.text = std::move(text);
    c.score = 1;
    c.coverage = coverage;
    c.matchedNumbers = std::move(matched);
    return c;
}

inline CheckCore::Claim claim(std::string text) {
    CheckCore::Claim c;
    c.text = text;
    c.sourceText = std::move(text);
    c.works.push_back(CheckCore::CitedWork{"k", std::nullopt, std::nullopt});
    return c;
}

// A text model that gives its scripted replies in order; a step that
// throws stands for a failing call. Asked once more than scripted, it
// fails the test's expectation by throwing.
class ScriptedModel : public CheckCore::TextModel {
public:
    struct Call {
        std::string system, user;
        std::optional<std::string> schema;
        std::int64_t maxTokens = 0;
    };
    using Step = std::function<std::string()>;

    explicit ScriptedModel(std::string name = "M") : name_(std::move(name)) {}

    ScriptedModel& reply(std::string text) {
        steps_.push_back([text] { return text; });
        return *this;
    }
    ScriptedModel& fail() {
        steps_.push_back([]() -> std::string { throw std::runtime_error("the model failed"); });
        return *this;
    }
    ScriptedModel& step(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }

    std::string name() const override { return name_; }
    std::string generate(const std::string& system, const std::string& user, const std::optional<std::string>& schema,
                         std::int64_t maxTokens, std::stop_token) override {
        calls.push_back(Call{system, user, schema, maxTokens});
        if (steps_.empty()) throw std::logic_error("asked more often than scripted");
        Step s = std::move(steps_.front());
        steps_.pop_front();
        return s();
    }

    std::vector<Call> calls;

private:
    std::string name_;
    std::deque<Step> steps_;
};

}  // namespace CheckCoreTest
