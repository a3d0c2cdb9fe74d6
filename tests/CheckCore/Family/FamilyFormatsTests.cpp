/*
 * Checks the JSON records exchanged with the editions: a text request, its answer and a paper's
 * structured text. Each record's decoded() returns a value or throws. The outcome helper flattens
 * that into a short string, so the tables can pin which refusal a text gets: FamilyFormatError for
 * a version given as unsupported or absent, JsonError for any other refusal. Round-trip tests
 * check that encoded() output reads back equal, with sorted keys, whole-second dates and unescaped
 * slashes.
 */
#include <gtest/gtest.h>

#include "CheckCore/Family/FamilyFormatError.h"
#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/Family/FamilyTextRequest.h"
#include "QuorlatSupport/Json.h"

using namespace CheckCore;
using namespace std::chrono;

namespace {

// Forty lower-case hex digits, which passes the SHA-1 check wherever one is required.
const std::string sha(40, 'a');

// Offsets are counted from 2024-05-01T00:00:00 UTC, the date the fixture texts carry.
FamilyDate::Date at(int secondsAfter2024) {
    return FamilyDate::Date(sys_days(year(2024) / 5 / 1) + seconds(secondsAfter2024));
}

// What decoding a text gives: "ok", "version:<n|none>" or the error's message.
template <typename Record>
std::string outcome(const std::string& text) {
    // Only these two error types are caught. Any other exception escapes and fails the test
    // instead of becoming an outcome string.
    try {
        Record::decoded(text);
        return "ok";
    } catch (const FamilyFormatError& e) {
        return "version:" + (e.version() ? std::to_string(*e.version()) : std::string("none"));
    } catch (const QuorlatSupport::JsonError& e) {
        return e.what();
    }
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The head defaults to a valid version and id, so a case can vary just the papers or just the
// head.
std::string requestWith(const std::string& papers, const std::string& head = R"("version":1,"id":"r-1")") {
    return "{" + head + R"(,"createdAt":"2024-05-01T00:00:00Z","papers":)" + papers + "}";
}

// Builds n items with distinct DOIs 10.1/0, 10.1/1 and so on, to probe the limit: 500 items read
// and 501 are refused.
std::string manyItems(int n) {
    std::string list = "[";
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"doi":"10.1/)" + std::to_string(i) + "\"}";
    return list + "]";
}

TEST(FamilyTextRequest, ReadingRefusesWithTheExactDescription) {
    const std::pair<std::string, std::string> cases[] = {
        {requestWith("[]"), "ok"},
        {requestWith(manyItems(500)), "ok"},
        {requestWith(manyItems(501)), "501 papers"},
        {requestWith(R"([{"ref":"ferrowin:personal:A1"}])"), "ok"},
        {requestWith("[]", R"("version":2,"id":"r-1")"), "version:2"},
        {requestWith("[]", R"("id":"r-1")"), "version:none"},
        {requestWith("[]", R"("version":1,"id":"a/b")"), "Not a request id: a/b"},
        {requestWith(R"([{"doi":""}])"), "An empty DOI"},
        {requestWith(R"([{}])"), "Neither a ref nor a DOI"},
        {requestWith(R"([{"doi":null}])"), "Neither a ref nor a DOI"},
        {requestWith(R"([{"ref":"ferrowin:personal"}])"), "Not a paper ref: ferrowin:personal"},
        {R"({"version":1,"id":"r-1","createdAt":"2024-05-01 00:00:00","papers":[]})",
         "Not a family date: 2024-05-01 00:00:00"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string got = outcome<FamilyTextRequest>(text);
        // A refusal passes when the message ends with ": " and the expected text, so whatever
        // precedes that in the message is not pinned.
        EXPECT_TRUE(got == expected || (expected != "ok" && endsWith(got, ": " + expected)) || got == expected)
            << text.substr(0, 120) << " gave " << got;
    }
    // A version written as a string is a type mismatch, not another version.
    try {
        FamilyTextRequest::decoded(requestWith("[]", R"("version":"1","id":"r-1")"));
        FAIL();
    } catch (const QuorlatSupport::JsonError& e) {
        EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::typeMismatch);
    }
}

// Keys are sorted at every level, the ref is written as edition:library:id and the 700 ms are
// dropped. Decoding that output still gives back an equal request.
TEST(FamilyTextRequest, WritesSortedKeysWholeSecondsAndUnescapedSlashes) {
    const FamilyTextRequest request("r-1", at(12) + milliseconds(700),
                                    {*FamilyTextRequest::Item::make(FamilyRef{"ferrowin", "team:a", "42"}, "10.1/x"),
                                     *FamilyTextRequest::Item::make(std::nullopt, "10.2/y")});
    EXPECT_EQ(request.encoded(),
              R"({"createdAt":"2024-05-01T00:00:12Z","id":"r-1","papers":[{"doi":"10.1/x","ref":"ferrowin:team:a:42"},)"
              R"({"doi":"10.2/y"}],"version":1})");
    EXPECT_EQ(FamilyTextRequest::decoded(request.encoded()), request);

    // An item needs a ref or a non-empty DOI. An empty DOI beside a ref is dropped rather than
    // kept.
    EXPECT_FALSE(FamilyTextRequest::Item::make(std::nullopt, ""));
    const auto refOnly = FamilyTextRequest::Item::make(FamilyRef{"lumsey", "personal", "9"}, "");
    ASSERT_TRUE(refOnly);
    EXPECT_FALSE(refOnly->doi);

    // 604800 s is seven days. A request exactly seven days old is not stale; one second later it
    // is.
    EXPECT_FALSE(request.isStale(request.createdAt + seconds(604800)));
    EXPECT_TRUE(request.isStale(request.createdAt + seconds(604801)));
}

std::string answerWith(const std::string& item) {
    return R"({"version":1,"request":"r-1","edition":"lumsey","updatedAt":"2024-05-01T00:00:00Z","complete":true,)"
           R"("papers":[)" +
           item + "]}";
}

// A ready item must carry ref, file and SHA-1, while a pending one may lack them. A SHA-1 that is
// present is still checked. Status names are case-sensitive. A noPDF item with an empty DOI reads
// fine. A version 3 record is refused before its other keys are looked at.
TEST(FamilyTextAnswer, ReadingRefusesWithTheExactDescription) {
    const std::string ready = R"("index":0,"ref":"lumsey:personal:1","file":"t/1.json",)";
    const std::pair<std::string, std::string> cases[] = {
        {answerWith("{" + ready + R"("status":"ready","contentSha1":")" + sha + "\"}"), "ok"},
        {answerWith("{" + ready + R"("status":"ready"})"), "ready without its ref, file or SHA-1"},
        {answerWith("{" + ready + R"("status":"pending"})"), "ok"},
        {answerWith(R"({"index":0,"status":"noPDF","doi":""})"), "ok"},
        {answerWith(R"({"index":0,"status":"pending","contentSha1":")" + std::string(40, 'A') + "\"}"), "Not a SHA-1"},
        {answerWith(R"({"index":0,"status":"pending","contentSha1":")" + std::string(39, 'a') + "\"}"), "Not a SHA-1"},
        {answerWith(R"({"index":0,"status":"Ready"})"), "unknown value \"Ready\""},
        {R"({"version":1,"request":"r 1","edition":"lumsey","updatedAt":"2024-05-01T00:00:00Z","complete":true,"papers":[]})",
         "Not a request id: r 1"},
        {R"({"version":3,"request":"r-1"})", "version:3"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string got = outcome<FamilyTextAnswer>(text);
        EXPECT_TRUE(got == expected || (expected != "ok" && endsWith(got, expected)))
            << text.substr(0, 160) << " gave " << got;
    }
    const FamilyTextAnswer answer(
        "r-1", "lumsey", at(5), false,
        {{0, FamilyRef{"lumsey", "personal", "1"}, "10.1/x", FamilyTextAnswer::Status::ready, "a/b.json", sha}});
    EXPECT_EQ(FamilyTextAnswer::decoded(answer.encoded()), answer);
}

std::string paperTextWith(const std::string& head, const std::string& blocks = "[]") {
    return "{" + head + R"(,"ref":"lumsey:personal:1","contentSha1":")" + sha +
           R"(","updatedAt":"2024-05-01T00:00:00Z","blocks":)" + blocks + "}";
}

// At version 1, schemaVersion is required and 3 is refused, while at version 2 the version is
// refused first. A block needs at least one quad, and a quad on page 0 is accepted. A block
// without sectionPath lacks a required key, and an upper-case SHA-1 is refused.
TEST(FamilyPaperText, ReadingRefusesWithTheExactDescription) {
    const std::string v = R"("version":1,"schemaVersion":4)";
    const std::pair<std::string, std::string> cases[] = {
        {paperTextWith(v), "ok"},
        {paperTextWith(R"("version":1,"schemaVersion":3)"), "Blocks of shape 3"},
        {paperTextWith(R"("version":1)"), "required key is missing"},
        {paperTextWith(R"("version":2,"schemaVersion":3)"), "version:2"},
        {paperTextWith(v, R"([{"kind":"paragraph","text":"x","quads":[],"readingOrder":0,"sectionPath":[]}])"),
         "A block on no page"},
        {paperTextWith(
             v, R"([{"kind":"paragraph","text":"x","quads":[{"page":0,"x":1}],"readingOrder":0,"sectionPath":[]}])"),
         "ok"},
        {paperTextWith(v, R"([{"kind":"paragraph","text":"x","quads":[{"page":1}],"readingOrder":0}])"),
         "required key is missing"},
        {"{" + v + R"(,"ref":"lumsey:personal:1","contentSha1":")" + std::string(40, 'B') +
             R"(","updatedAt":"2024-05-01T00:00:00Z","blocks":[]})",
         "Not a SHA-1"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string got = outcome<FamilyPaperText>(text);
        EXPECT_TRUE(got == expected || (expected != "ok" && endsWith(got, expected)))
            << text.substr(0, 160) << " gave " << got;
    }
}

// The output is one line with no escaped slashes. The 999 ms are dropped, so updatedAt reads back
// as whole second :01.
TEST(FamilyPaperText, WrittenFilesReadBackEqual) {
    const FamilyPaperText text(FamilyRef{"lumsey", "personal", "1"}, "10.1/x", "A title", sha, 3,
                               at(1) + milliseconds(999), "quorlat-lumsey://open?paper=1",
                               {FamilyPaperText::Block::make("b1", "paragraph", "Some text", {3, 2}, 1, {"Intro"}),
                                FamilyPaperText::Block::make(std::nullopt, "heading", "Intro", {1}, 0, {}, 1, false)});
    const std::string bytes = text.encoded();
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find("\\/"), std::string::npos);
    const FamilyPaperText back = FamilyPaperText::decoded(bytes);
    EXPECT_EQ(back, text);
    EXPECT_EQ(FamilyDate::string(back.updatedAt), "2024-05-01T00:00:01Z");
}

}  // namespace
