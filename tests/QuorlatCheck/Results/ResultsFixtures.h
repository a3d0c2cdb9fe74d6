#pragma once
// What the result screens' tests share: runs made from events (no check
// runs), records made in a line, and a wait on the interface thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CheckCore/Session/CheckEvent.h"
#include "QuorlatCheck/Session/CheckRun.h"

namespace QuorlatCheck::ResultsFixtures {

inline CheckCore::Claim claim(std::string text, std::vector<std::string> keys, CheckCore::SourceLocation at = {}) {
    CheckCore::Claim made;
    made.text = std::move(text);
    for (auto& key : keys) {
        CheckCore::CitedWork work;
        work.key = std::move(key);
        made.works.push_back(std::move(work));
    }
    if (at.file.empty()) at.file = "paper.tex";
    made.location = std::move(at);
    return made;
}

inline CheckCore::CheckResult result(const CheckCore::Claim& of, CheckCore::Verdict verdict,
                                     std::vector<CheckCore::Issue> issues = {},
                                     CheckCore::CheckResult::Stage stage = CheckCore::CheckResult::Stage::final) {
    CheckCore::CheckResult made;
    made.claim = of;
    made.stage = stage;
    made.judgment.verdict = verdict;
    made.judgment.issues = std::move(issues);
    return made;
}

// A run over these claims that is fed its events by the test.
inline std::unique_ptr<CheckRun> fakeRun(std::vector<CheckCore::Claim> claims,
                                         ManuscriptSource::Kind kind = ManuscriptSource::Kind::latex,
                                         JudgingPlan plan = {
                                             JudgeEngine::onDevice(), false, JudgingPlan::Reason::noModel, {}}) {
    CheckRun::Setup setup;
    for (std::size_t i = 0; i < claims.size(); ++i) claims[i].index = static_cast<std::int64_t>(i);
    setup.parts.loaded.manuscript.claims = std::move(claims);
    setup.parts.loaded.source.kind = kind;
    setup.parts.plan = plan;
    setup.policy = VerdictPolicy::make(plan.engine, false, ManuscriptLanguage::english());
    return std::make_unique<CheckRun>(std::move(setup));
}

template <typename Predicate>
bool waitUntil(Predicate done, int ceilingMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ceilingMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

// Found and shown (inside its top-level window, shown or not).
template <typename T = QWidget>
T* shown(const QWidget& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    return found && found->isVisibleTo(&root) ? found : nullptr;
}

}  // namespace QuorlatCheck::ResultsFixtures
