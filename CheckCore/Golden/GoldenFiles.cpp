// The golden folder's files: their JSON forms and whole-file reading, and
// the encoding of "expected.json".

#include <optional>
#include <set>
#include <string>

#include "CheckCore/Golden/Golden.h"
#include "CheckCore/Golden/JSONForms.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/RecordFields.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

using QuorlatSupport::field;
using QuorlatSupport::Json;
using QuorlatSupport::NumberNamedByKey;

namespace {

// A file read whole and decoded in one step; a failure names the file.
template <typename T, typename Decode>
T readJSONFile(const std::filesystem::path& file, Decode decode) {
    // The bytes are read outside the try, so only errors raised while parsing or decoding get the
    // file-name prefix below.
    const std::string bytes = TextFile::bytes(file);
    try {
        return decode(QuorlatSupport::parseJson(bytes));
    } catch (const QuorlatSupport::JsonError& e) {
        // The failure kind is kept and the message gains the path, as in "<path>: " followed by
        // the original message.
        throw QuorlatSupport::JsonError(e.failure(), file.string() + ": " + e.what());
    }
}

// Comparison finds a case by its id and a manuscript by its file name (both
// compared in NFC), so two entries under one name would make an expectation
// differ from itself: such a file is refused.
template <typename T, typename Name>
void refuseDuplicates(const std::vector<T>& entries, Name name, const char* what) {
    // Names are compared in NFC form, so a precomposed "é" and an "e" followed by a combining
    // accent count as one name even though their bytes differ. The message quotes the later entry
    // as written.
    std::set<std::string> seen;
    for (const T& entry : entries)
        if (!seen.insert(QuorlatSupport::nfc(name(entry))).second)
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                            std::string(what) + ": \"" + name(entry) + "\" appears more than once");
}

// Every table in this file reports nested failures with atKey, unlike the exchange records, which
// use asIs.
constexpr auto atKey = QuorlatSupport::NestedErrors::atKey;

// The input files, with camel-case keys.

constexpr auto caseFields =
    QuorlatSupport::recordFields("Case", atKey, field("id", &Golden::Case::id), field("claim", &Golden::Case::claim),
                                 field("keys", &Golden::Case::keys), field("papers", &Golden::Case::papers),
                                 field("candidates", &Golden::Case::candidates));

// "version" is read as an ordinary field. This table's fromJSON below checks only for duplicate
// case ids.
constexpr auto casesFields = QuorlatSupport::recordFields("Cases", atKey, field("version", &Golden::Cases::version),
                                                          field("description", &Golden::Cases::description),
                                                          field("cases", &Golden::Cases::cases));

// A paper file's "text" is what run collects into the paper texts under the file's stem.
constexpr auto paperFileFields = QuorlatSupport::recordFields(
    "PaperFile", atKey, field("source", &Golden::PaperFile::source), field("license", &Golden::PaperFile::license),
    field("text", &Golden::PaperFile::text));

// The fields of one reference item in a PDF input, which run copies into
// ReferenceHealth::ReferenceItem values.
constexpr auto referenceItemRecordFields = QuorlatSupport::recordFields(
    "ReferenceItemRecord", atKey, field("key", &Golden::ReferenceItemRecord::key),
    field("doi", &Golden::ReferenceItemRecord::doi), field("title", &Golden::ReferenceItemRecord::title),
    field("raw", &Golden::ReferenceItemRecord::raw));

// A PDF input's file, paragraphs and references, which run passes to PDFManuscript::parse.
constexpr auto pdfInputFields = QuorlatSupport::recordFields("PDFInput", atKey, field("file", &Golden::PDFInput::file),
                                                             field("paragraphs", &Golden::PDFInput::paragraphs),
                                                             field("references", &Golden::PDFInput::references));

// The expectations, with snake-case keys; a number that is not finite is
// named by its key alone.

constexpr auto expectedCandidateFields = QuorlatSupport::recordFields(
    "ExpectedCandidate", atKey, field("key", &Golden::ExpectedCandidate::key),
    field("page", &Golden::ExpectedCandidate::page), field("paragraph", &Golden::ExpectedCandidate::paragraph),
    field("score", &Golden::ExpectedCandidate::score, NumberNamedByKey{}),
    field("coverage", &Golden::ExpectedCandidate::coverage, NumberNamedByKey{}),
    field("numbers", &Golden::ExpectedCandidate::numbers));

// similarity and fused, like score and coverage above, use NumberNamedByKey for values that are
// not finite.
constexpr auto expectedHybridFields = QuorlatSupport::recordFields(
    "ExpectedHybrid", atKey, field("key", &Golden::ExpectedHybrid::key), field("page", &Golden::ExpectedHybrid::page),
    field("paragraph", &Golden::ExpectedHybrid::paragraph),
    field("similarity", &Golden::ExpectedHybrid::similarity, NumberNamedByKey{}),
    field("fused", &Golden::ExpectedHybrid::fused, NumberNamedByKey{}));

// Member names are camel case while the keys are snake case: claimHash is read from and written to
// "claim_hash".
constexpr auto expectedCaseFields = QuorlatSupport::recordFields(
    "ExpectedCase", atKey, field("id", &Golden::ExpectedCase::id),
    field("claim_hash", &Golden::ExpectedCase::claimHash), field("candidates", &Golden::ExpectedCase::candidates),
    field("hybrid", &Golden::ExpectedCase::hybrid), field("candidates_hash", &Golden::ExpectedCase::candidatesHash),
    field("rule_verdict", &Golden::ExpectedCase::ruleVerdict), field("rule_issues", &Golden::ExpectedCase::ruleIssues),
    field("signals", &Golden::ExpectedCase::signals), field("input_hash", &Golden::ExpectedCase::inputHash),
    field("prompt", &Golden::ExpectedCase::prompt));

// A claim's line and page come from the claim's location in expectedManuscript.
constexpr auto expectedClaimFields = QuorlatSupport::recordFields(
    "ExpectedClaim", atKey, field("text", &Golden::ExpectedClaim::text), field("keys", &Golden::ExpectedClaim::keys),
    field("claim_hash", &Golden::ExpectedClaim::claimHash), field("line", &Golden::ExpectedClaim::line),
    field("page", &Golden::ExpectedClaim::page));

// The file name here is the key that Expected's duplicate check compares in NFC.
constexpr auto expectedManuscriptFields =
    QuorlatSupport::recordFields("ExpectedManuscript", atKey, field("file", &Golden::ExpectedManuscript::file),
                                 field("claims", &Golden::ExpectedManuscript::claims));

// The whole of "expected.json". Duplicate refusal happens in fromJSON after the table has been
// read.
constexpr auto expectedFields = QuorlatSupport::recordFields(
    "Expected", atKey, field("version", &Golden::Expected::version),
    field("rules_version", &Golden::Expected::rulesVersion), field("prompt", &Golden::Expected::prompt),
    field("cases", &Golden::Expected::cases), field("manuscripts", &Golden::Expected::manuscripts));

}  // namespace

Json toJSON(const Golden::Case& record) { return caseFields.toJSON(record); }
// A single case is not checked for duplicates. Only the Cases list is.
Golden::Case fromJSON(const Json& json, QuorlatSupport::As<Golden::Case>) { return caseFields.fromJSON(json); }

Json toJSON(const Golden::Cases& record) { return casesFields.toJSON(record); }
Golden::Cases fromJSON(const Json& json, QuorlatSupport::As<Golden::Cases>) {
    Golden::Cases cases = casesFields.fromJSON(json);
    // Duplicates are looked for only after the whole file has decoded, so any field error anywhere
    // is reported before a repeated id.
    refuseDuplicates(
        cases.cases, [](const Golden::Case& x) { return x.id; }, "case id");
    return cases;
}

Json toJSON(const Golden::PaperFile& record) { return paperFileFields.toJSON(record); }
Golden::PaperFile fromJSON(const Json& json, QuorlatSupport::As<Golden::PaperFile>) {
    return paperFileFields.fromJSON(json);
}

Json toJSON(const Golden::ReferenceItemRecord& record) { return referenceItemRecordFields.toJSON(record); }
Golden::ReferenceItemRecord fromJSON(const Json& json, QuorlatSupport::As<Golden::ReferenceItemRecord>) {
    return referenceItemRecordFields.fromJSON(json);
}

Json toJSON(const Golden::PDFInput& record) { return pdfInputFields.toJSON(record); }
Golden::PDFInput fromJSON(const Json& json, QuorlatSupport::As<Golden::PDFInput>) {
    return pdfInputFields.fromJSON(json);
}

Json toJSON(const Golden::ExpectedCandidate& record) { return expectedCandidateFields.toJSON(record); }
Golden::ExpectedCandidate fromJSON(const Json& json, QuorlatSupport::As<Golden::ExpectedCandidate>) {
    return expectedCandidateFields.fromJSON(json);
}

Json toJSON(const Golden::ExpectedHybrid& record) { return expectedHybridFields.toJSON(record); }
Golden::ExpectedHybrid fromJSON(const Json& json, QuorlatSupport::As<Golden::ExpectedHybrid>) {
    return expectedHybridFields.fromJSON(json);
}

Json toJSON(const Golden::ExpectedCase& record) { return expectedCaseFields.toJSON(record); }
Golden::ExpectedCase fromJSON(const Json& json, QuorlatSupport::As<Golden::ExpectedCase>) {
    return expectedCaseFields.fromJSON(json);
}

Json toJSON(const Golden::ExpectedClaim& record) { return expectedClaimFields.toJSON(record); }
Golden::ExpectedClaim fromJSON(const Json& json, QuorlatSupport::As<Golden::ExpectedClaim>) {
    return expectedClaimFields.fromJSON(json);
}

Json toJSON(const Golden::ExpectedManuscript& record) { return expectedManuscriptFields.toJSON(record); }
Golden::ExpectedManuscript fromJSON(const Json& json, QuorlatSupport::As<Golden::ExpectedManuscript>) {
    return expectedManuscriptFields.fromJSON(json);
}

Json toJSON(const Golden::Expected& record) { return expectedFields.toJSON(record); }
Golden::Expected fromJSON(const Json& json, QuorlatSupport::As<Golden::Expected>) {
    Golden::Expected expected = expectedFields.fromJSON(json);
    // Case ids are checked before manuscript names, so a file with both kinds of repeat reports
    // the case id.
    refuseDuplicates(
        expected.cases, [](const Golden::ExpectedCase& x) { return x.id; }, "case id");
    refuseDuplicates(
        expected.manuscripts, [](const Golden::ExpectedManuscript& x) { return x.file; }, "manuscript");
    return expected;
}

// Files

Golden::Cases Golden::readCases(const std::filesystem::path& file) {
    // Each reader passes the fromJSON overload for its type, so per-type checks such as duplicate
    // refusal also apply to whole-file reads.
    return readJSONFile<Cases>(file, QuorlatSupport::fromJSON<Cases>);
}

Golden::PaperFile Golden::readPaperFile(const std::filesystem::path& file) {
    return readJSONFile<PaperFile>(file, QuorlatSupport::fromJSON<PaperFile>);
}

Golden::PDFInput Golden::readPDFInput(const std::filesystem::path& file) {
    return readJSONFile<PDFInput>(file, QuorlatSupport::fromJSON<PDFInput>);
}

Golden::Expected Golden::readExpected(const std::filesystem::path& file) {
    return readJSONFile<Expected>(file, QuorlatSupport::fromJSON<Expected>);
}

std::string Golden::encode(const Expected& expected) {
    // The text is the JSON dumped with DumpOptions{2}.
    std::string text = QuorlatSupport::dumpJson(toJSON(expected), QuorlatSupport::DumpOptions{2});
    // One newline follows the JSON, so the encoded text always ends in a line break.
    text.push_back('\n');
    return text;
}

}  // namespace CheckCore
