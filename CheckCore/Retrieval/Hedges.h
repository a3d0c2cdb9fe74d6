#pragma once
// Hedge detection: a paper states a finding tentatively ("suggests",
// "may", "preliminary", "in our experiments") while the citing sentence
// states it as settled ("demonstrates", "always"). Fixed phrase lists in
// English, Japanese and Chinese; Latin-script phrases match whole tokens,
// CJK phrases match anywhere in the folded text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Records/HedgeSignal.h"

namespace CheckCore {

struct Hedges {
    Hedges() = delete;

    struct Row {
        std::string_view phrase;
        HedgeSignal::Kind kind;
    };
    // The 122 hedge phrases with their kinds, in table order: modal,
    // evidential, evaluative, scope.
    static const std::vector<Row>& table();
    // The 70 assertive terms, in order.
    static const std::vector<std::string_view>& assertiveTerms();
    // "can", "arguably".
    static const std::vector<std::string_view>& tentativeTerms();

    // A text's tokens as " t1 t2 ... tn " ("  " without tokens), where a
    // Latin-script phrase is found as " phrase ".
    static std::string tokenLine(std::string_view text);
    // A text made ready for phrase tests: its token line and its folded form.
    struct Prepared {
        std::string tokens;
        std::string folded;
    };
    static Prepared prepare(std::string_view text);

    // The claim drops a hedge of the evidence: a hedge phrase in the part of
    // the evidence that speaks to the claim, no hedge phrase in the claim,
    // and an assertive claim term the evidence lacks. foundBy stays absent.
    static std::optional<HedgeSignal> signal(std::string_view claim, std::string_view evidence);
    // Some non-scope hedge phrase occurs.
    static bool isHedged(std::string_view text);
    // Hedged, or "can" or "arguably" occurs.
    static bool isTentative(std::string_view text);
    // The non-scope hedge phrases (then "can", "arguably") that occur, in
    // table order, without phrases contained in another collected phrase.
    static std::vector<std::string> terms(std::string_view text);
    // The distinct kinds of the phrases that occur, in table order; [modal]
    // when none occurs.
    static std::vector<HedgeSignal::Kind> kinds(std::string_view text);
    // The sentences of a text, trimmed of spaces and tabs, empty ones
    // dropped.
    static std::vector<std::string> sentences(std::string_view text);
    // The window of one or two sentences of the evidence that shares the
    // most terms with the claim; the whole evidence when it has at most two
    // sentences.
    static std::string excerpt(std::string_view evidence, std::string_view claim);
    // The phrase test on a prepared text.
    static bool occurs(std::string_view phrase, const std::string& tokens, const std::string& folded);
    static bool occurs(std::string_view phrase, const Prepared& text) {
        return occurs(phrase, text.tokens, text.folded);
    }
};

}  // namespace CheckCore
