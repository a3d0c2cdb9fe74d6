// The golden folder's files: their JSON forms and whole-file reading, and
// the encoding of "expected.json".

#include <cmath>
#include <optional>
#include <string>

#include "CheckCore/Golden/Golden.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Records/NestedDecoding.h"
#include "QuorlatSupport/Json.h"

namespace CheckCore {

using QuorlatSupport::Json;
using QuorlatSupport::JsonReader;

namespace {

Json stringList(const std::vector<std::string>& items) {
    Json list = Json::array();
    for (const std::string& s : items) list.push_back(s);
    return list;
}

// A file read whole and decoded in one step; a failure names the file.
template <typename T, typename Decode>
T readJSONFile(const std::filesystem::path& file, Decode decode) {
    const std::string bytes = TextFile::bytes(file);
    try {
        return decode(QuorlatSupport::parseJson(bytes));
    } catch (const QuorlatSupport::JsonError& e) {
        throw QuorlatSupport::JsonError(e.failure(), file.string() + ": " + e.what());
    }
}

}  // namespace

// Case and Cases

Json Golden::Case::toJSON() const {
    Json j = Json::object();
    j["id"] = id;
    j["claim"] = claim;
    j["keys"] = stringList(keys);
    if (papers) j["papers"] = stringList(*papers);
    if (candidates) j["candidates"] = QuorlatSupport::jsonArray(*candidates);
    return j;
}

Golden::Case Golden::Case::fromJSON(const Json& json) {
    JsonReader r(json, "Case");
    Case c;
    c.id = r.string("id");
    c.claim = r.string("claim");
    c.keys = r.strings("keys");
    c.papers = r.optionalStrings("papers");
    c.candidates = r.optionalList<Candidate>("candidates", nestedAt(r, "candidates", Candidate::fromJSON));
    return c;
}

Json Golden::Cases::toJSON() const {
    Json j = Json::object();
    j["version"] = version;
    j["description"] = description;
    j["cases"] = QuorlatSupport::jsonArray(cases);
    return j;
}

Golden::Cases Golden::Cases::fromJSON(const Json& json) {
    JsonReader r(json, "Cases");
    Cases c;
    c.version = r.integer("version");
    c.description = r.string("description");
    c.cases = r.list<Case>("cases", nestedAt(r, "cases", Case::fromJSON));
    return c;
}

// PaperFile

Json Golden::PaperFile::toJSON() const {
    Json j = Json::object();
    j["source"] = source;
    j["license"] = license;
    j["text"] = text.toJSON();
    return j;
}

Golden::PaperFile Golden::PaperFile::fromJSON(const Json& json) {
    JsonReader r(json, "PaperFile");
    PaperFile p;
    p.source = r.string("source");
    p.license = r.string("license");
    p.text = r.object<PaperText>("text", nestedAt(r, "text", PaperText::fromJSON));
    return p;
}

// ReferenceItemRecord and PDFInput

Json Golden::ReferenceItemRecord::toJSON() const {
    Json j = Json::object();
    j["key"] = key;
    QuorlatSupport::putOptional(j, "doi", doi);
    QuorlatSupport::putOptional(j, "title", title);
    QuorlatSupport::putOptional(j, "raw", raw);
    return j;
}

Golden::ReferenceItemRecord Golden::ReferenceItemRecord::fromJSON(const Json& json) {
    JsonReader r(json, "ReferenceItemRecord");
    ReferenceItemRecord item;
    item.key = r.string("key");
    item.doi = r.optionalString("doi");
    item.title = r.optionalString("title");
    item.raw = r.optionalString("raw");
    return item;
}

Json Golden::PDFInput::toJSON() const {
    Json j = Json::object();
    j["file"] = file;
    j["paragraphs"] = QuorlatSupport::jsonArray(paragraphs);
    j["references"] = QuorlatSupport::jsonArray(references);
    return j;
}

Golden::PDFInput Golden::PDFInput::fromJSON(const Json& json) {
    JsonReader r(json, "PDFInput");
    PDFInput p;
    p.file = r.string("file");
    p.paragraphs = r.list<Paragraph>("paragraphs", nestedAt(r, "paragraphs", Paragraph::fromJSON));
    p.references = r.list<ReferenceItemRecord>("references", nestedAt(r, "references", ReferenceItemRecord::fromJSON));
    return p;
}

// Expectations

Json Golden::ExpectedCandidate::toJSON() const {
    Json j = Json::object();
    j["key"] = key;
    j["page"] = page;
    j["paragraph"] = paragraph;
    j["score"] = QuorlatSupport::finiteNumber(score, "score");
    j["coverage"] = QuorlatSupport::finiteNumber(coverage, "coverage");
    j["numbers"] = stringList(numbers);
    return j;
}

Golden::ExpectedCandidate Golden::ExpectedCandidate::fromJSON(const Json& json) {
    JsonReader r(json, "ExpectedCandidate");
    ExpectedCandidate c;
    c.key = r.string("key");
    c.page = r.integer("page");
    c.paragraph = r.integer("paragraph");
    c.score = r.number("score");
    c.coverage = r.number("coverage");
    c.numbers = r.strings("numbers");
    return c;
}

Json Golden::ExpectedHybrid::toJSON() const {
    Json j = Json::object();
    j["key"] = key;
    j["page"] = page;
    j["paragraph"] = paragraph;
    j["similarity"] = QuorlatSupport::finiteNumber(similarity, "similarity");
    j["fused"] = QuorlatSupport::finiteNumber(fused, "fused");
    return j;
}

Golden::ExpectedHybrid Golden::ExpectedHybrid::fromJSON(const Json& json) {
    JsonReader r(json, "ExpectedHybrid");
    ExpectedHybrid h;
    h.key = r.string("key");
    h.page = r.integer("page");
    h.paragraph = r.integer("paragraph");
    h.similarity = r.number("similarity");
    h.fused = r.number("fused");
    return h;
}

Json Golden::ExpectedCase::toJSON() const {
    Json j = Json::object();
    j["id"] = id;
    j["claim_hash"] = claimHash;
    j["candidates"] = QuorlatSupport::jsonArray(candidates);
    if (hybrid) j["hybrid"] = QuorlatSupport::jsonArray(*hybrid);
    QuorlatSupport::putOptional(j, "candidates_hash", candidatesHash);
    j["rule_verdict"] = ruleVerdict;
    j["rule_issues"] = stringList(ruleIssues);
    if (signals) j["signals"] = signals->toJSON();
    QuorlatSupport::putOptional(j, "input_hash", inputHash);
    QuorlatSupport::putOptional(j, "prompt", prompt);
    return j;
}

Golden::ExpectedCase Golden::ExpectedCase::fromJSON(const Json& json) {
    JsonReader r(json, "ExpectedCase");
    ExpectedCase c;
    c.id = r.string("id");
    c.claimHash = r.string("claim_hash");
    c.candidates = r.list<ExpectedCandidate>("candidates", nestedAt(r, "candidates", ExpectedCandidate::fromJSON));
    c.hybrid = r.optionalList<ExpectedHybrid>("hybrid", nestedAt(r, "hybrid", ExpectedHybrid::fromJSON));
    c.candidatesHash = r.optionalString("candidates_hash");
    c.ruleVerdict = r.string("rule_verdict");
    c.ruleIssues = r.strings("rule_issues");
    c.signals = r.optionalObject<JudgmentSignals>("signals", nestedAt(r, "signals", JudgmentSignals::fromJSON));
    c.inputHash = r.optionalString("input_hash");
    c.prompt = r.optionalString("prompt");
    return c;
}

Json Golden::ExpectedClaim::toJSON() const {
    Json j = Json::object();
    j["text"] = text;
    j["keys"] = stringList(keys);
    j["claim_hash"] = claimHash;
    QuorlatSupport::putOptional(j, "line", line);
    QuorlatSupport::putOptional(j, "page", page);
    return j;
}

Golden::ExpectedClaim Golden::ExpectedClaim::fromJSON(const Json& json) {
    JsonReader r(json, "ExpectedClaim");
    ExpectedClaim c;
    c.text = r.string("text");
    c.keys = r.strings("keys");
    c.claimHash = r.string("claim_hash");
    c.line = r.optionalInteger("line");
    c.page = r.optionalInteger("page");
    return c;
}

Json Golden::ExpectedManuscript::toJSON() const {
    Json j = Json::object();
    j["file"] = file;
    j["claims"] = QuorlatSupport::jsonArray(claims);
    return j;
}

Golden::ExpectedManuscript Golden::ExpectedManuscript::fromJSON(const Json& json) {
    JsonReader r(json, "ExpectedManuscript");
    ExpectedManuscript m;
    m.file = r.string("file");
    m.claims = r.list<ExpectedClaim>("claims", nestedAt(r, "claims", ExpectedClaim::fromJSON));
    return m;
}

Json Golden::Expected::toJSON() const {
    Json j = Json::object();
    j["version"] = version;
    j["rules_version"] = rulesVersion;
    j["prompt"] = prompt;
    j["cases"] = QuorlatSupport::jsonArray(cases);
    j["manuscripts"] = QuorlatSupport::jsonArray(manuscripts);
    return j;
}

Golden::Expected Golden::Expected::fromJSON(const Json& json) {
    JsonReader r(json, "Expected");
    Expected e;
    e.version = r.integer("version");
    e.rulesVersion = r.integer("rules_version");
    e.prompt = r.string("prompt");
    e.cases = r.list<ExpectedCase>("cases", nestedAt(r, "cases", ExpectedCase::fromJSON));
    e.manuscripts = r.list<ExpectedManuscript>("manuscripts", nestedAt(r, "manuscripts", ExpectedManuscript::fromJSON));
    return e;
}

// Files

Golden::Cases Golden::readCases(const std::filesystem::path& file) {
    return readJSONFile<Cases>(file, Cases::fromJSON);
}

Golden::PaperFile Golden::readPaperFile(const std::filesystem::path& file) {
    return readJSONFile<PaperFile>(file, PaperFile::fromJSON);
}

Golden::PDFInput Golden::readPDFInput(const std::filesystem::path& file) {
    return readJSONFile<PDFInput>(file, PDFInput::fromJSON);
}

Golden::Expected Golden::readExpected(const std::filesystem::path& file) {
    return readJSONFile<Expected>(file, Expected::fromJSON);
}

std::string Golden::encode(const Expected& expected) {
    std::string text = QuorlatSupport::dumpJson(expected.toJSON(), QuorlatSupport::DumpOptions{2});
    text.push_back('\n');
    return text;
}

}  // namespace CheckCore
