/*
 * Tests call these helpers to load fixture text and to build Trail values. fullTrail joins
 * fullCheck, a minimalCheck and fullHealth under one run id, while minimalTrail sets only the
 * manuscript file. Each builder returns a fresh value, so a test can change its copy without
 * affecting other tests.
 */
#pragma once
// Sample trails shared by the trail tests: one with every optional member
// present (the golden file tests/fixtures/trail/full.quorlat-check.json is
// its hand-written encoding) and small builders for checks.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CheckCore/Trail/Trail.h"

namespace TrailTesting {

using namespace CheckCore;

// The path is rooted at the compile-time QUORLAT_SOURCE_DIR. Reading in binary keeps line endings
// byte for byte, so the text compares exactly with encoder output. Nothing here checks that the
// file opened, so a missing fixture shows up as a content mismatch.
inline std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUORLAT_SOURCE_DIR) + "/tests/fixtures/trail/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A check with only the required members and the pending decision.
inline Trail::Check minimalCheck(std::string id, std::string claimHash) {
    Trail::Check c;
    c.id = std::move(id);
    // Only the file is known; the three position members stay empty.
    c.location = Trail::Location{"paper.tex", std::nullopt, std::nullopt, std::nullopt};
    c.claimHash = std::move(claimHash);
    c.verdict = Verdict::unverifiable;
    return c;
}

// fullCheck and the run in fullTrail both use this, so the check's judge matches the run's.
inline JudgeMethod modelMethod() { return JudgeMethod{3, "qwen3-4b", "judge-v2"}; }

inline Trail::Check fullCheck() {
    Trail::Check c;
    c.id = "c001";
    // From here on every optional member of a check is filled, so an encoder must write each of
    // them.
    c.location = Trail::Location{"sections/intro.tex", 12, 3, 1};
    c.claimHash = "sha256:aaaa";
    c.claimText = "Dropout reduces overfitting by 12% [1, 2].";
    c.citeKey = "srivastava2014";
    c.citeKeys = std::vector<std::string>{"srivastava2014", "hinton2012"};
    c.paper = Trail::PaperRef{"10.1000/xyz", "ABCD1234", FamilyRef{"desktop", "main", "42"}};
    c.verdict = Verdict::supported;
    c.issues = std::vector<Issue>{Issue::numberMismatch, Issue::retracted};
    c.evidence = Trail::Evidence{2, "Dropout prevents overfitting.", 5, "sha256:bbbb"};
    c.userDecision.status = Trail::UserDecision::Status::accepted;
    c.userDecision.note = "checked against the PDF";
    c.userDecision.date = "2024-05-01T09:30:00Z";
    // 0.875 is 7/8 and exact in binary, so it survives a JSON round trip without rounding drift.
    c.userDecision.carriedOver = Trail::CarriedOver{"sha256:ffff", "Dropout reduced overfitting by 12% [1, 2].", 0.875};
    // The decision's evidence carries only its numeric members, leaving both string members empty.
    c.userDecision.evidence = Trail::Evidence{2, std::nullopt, 5, std::nullopt};
    c.judgedBy = modelMethod();
    c.judgedIn = "run-1";
    c.inputHash = "sha256:cccc";
    c.candidatesHash = "sha256:dddd";
    ModelAnswer answer;
    answer.verdict = "supported";
    answer.passage = 1;
    c.modelAnswer = answer;
    c.signals = JudgmentSignals{{"12%"}, {}, std::nullopt};
    c.stage = Trail::Stage::rules;
    return c;
}

inline Trail::Health fullHealth() {
    using H = Trail::Health;
    // The Finding is aggregate-initialised by position, so this argument order must follow the
    // member order of its declaration.
    H::Finding finding{"retracted",
                       "high",
                       "title_says_retracted",
                       "10.1000/abc",
                       H::NoticeInfo{"retraction", "2020-01-02", "10.1000/notice", {"retraction-watch"}},
                       std::vector<H::Difference>{{"year", "2013", "2014"}},
                       std::vector<std::string>{"srivastava2014"}};
    H::Item found{
        "srivastava2014", "10.1000/xyz", "found",     H::Record{"crossref", "10.1000/xyz", "Dropout", 2014, "JMLR"},
        {finding},        "run-2",       std::nullopt};
    // The unchecked item has no DOI, record or findings, and gives its reason in the last member.
    H::Item unchecked{"hinton2012", std::nullopt, "not_checked", std::nullopt, {}, std::nullopt, "rate_limited"};
    // "run-2" and "rate_limited" repeat values used elsewhere in the sample, so the health block
    // agrees with its items and with the run in fullTrail.
    return H{"run-2", true, "rate_limited", {found, unchecked}, {{"a2020", "b2020"}}, {"zz1999"}, {}};
}

inline Trail fullTrail() {
    Trail t(Trail::ManuscriptInfo{"paper.tex", "3F2A-11", "latex",
                                  std::vector<std::string>{"paper.tex", "sections/intro.tex"}},
            Trail::LibraryInfo{"bibtex"}, Trail::Run{"run-2", "1.0.0", "local", "model", true, modelMethod()},
            {fullCheck(), minimalCheck("c002", "sha256:eeee")}, fullHealth());
    return t;
}

inline Trail minimalTrail() {
    // Everything except the manuscript file keeps its default, which tests the smallest encoding.
    Trail t;
    t.manuscript.file = "paper.tex";
    return t;
}

}  // namespace TrailTesting
