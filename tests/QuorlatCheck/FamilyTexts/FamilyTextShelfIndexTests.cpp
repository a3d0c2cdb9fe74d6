// The shelf index's JSON form: its text, and what a damaged index fails
// with.

#include <gtest/gtest.h>

#include <string>

#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"

using namespace CheckCore;
using namespace QuorlatCheck;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;

namespace {

const FamilyDate::Date march1{std::chrono::sys_days{std::chrono::March / 1 / 2025} + std::chrono::hours(10) +
                              std::chrono::minutes(20) + std::chrono::seconds(30)};
const std::string sha(40, 'a');

FamilyTextShelf::Index index() {
    FamilyTextShelf::Index index;
    index.texts["ferrowin:team:B"] = FamilyTextShelf::Entry{
        FamilyRef{"ferrowin", "team", "B"}, "ferrowin", sha, {"10.1000/x"}, "Title", std::nullopt, "f.json", march1};
    index.notes["ex"]["lumsey"] = FamilyTextShelf::Note{FamilyTextAnswer::Status::notInLibrary, "lumsey", march1};
    return index;
}

const std::string indexJSON =
    R"({"notes":{"ex":{"lumsey":{"at":"2025-03-01T10:20:30Z","edition":"lumsey","status":"notInLibrary"}}},)"
    R"("texts":{"ferrowin:team:B":{"contentSha1":")" +
    sha +
    R"(","dois":["10.1000/x"],"edition":"ferrowin","file":"f.json",)"
    R"("receivedAt":"2025-03-01T10:20:30Z","ref":"ferrowin:team:B","title":"Title"}},"version":1})";

}  // namespace

TEST(FamilyTextShelfIndex, TheJSONFormHasSortedKeysAndLeavesOutAbsentFields) {
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(index())), indexJSON);
    const auto read = QuorlatSupport::fromJSON<FamilyTextShelf::Index>(QuorlatSupport::parseJson(indexJSON));
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.texts, index().texts);
    EXPECT_EQ(read.notes, index().notes);
}

TEST(FamilyTextShelfIndex, ADamagedIndexFailsWithItsOwnDescription) {
    struct Case {
        const char* index;
        JsonFailure failure;
        std::string message;
    };
    const Case cases[] = {
        {R"({"texts":{},"notes":{}})", JsonFailure::keyNotFound, R"(index."version": required key is missing)"},
        {R"({"version":1,"texts":[],"notes":{}})", JsonFailure::typeMismatch, "index: texts and notes must be objects"},
        {R"({"version":1,"texts":{},"notes":3})", JsonFailure::typeMismatch, "index: texts and notes must be objects"},
        // Both maps are there before either is checked.
        {R"({"version":1,"texts":[]})", JsonFailure::keyNotFound, R"(index."notes": required key is missing)"},
        {R"({"version":1,"texts":{},"notes":{"ex":[]}})", JsonFailure::typeMismatch,
         "index: notes of ex must be an object"},
        {R"({"version":1,"texts":{},"notes":{"ex":{"lumsey":{"status":"gone","edition":"lumsey","at":"x"}}}})",
         JsonFailure::dataCorrupted, R"(note."status": unknown value "gone")"},
        {R"({"version":1,"notes":{},"texts":{"k":{"ref":"a:b:c","edition":"e","contentSha1":"s","dois":[],)"
         R"("file":"f","receivedAt":"yesterday"}}})",
         JsonFailure::dataCorrupted, "Not a family date: yesterday"},
        {R"({"version":1,"notes":{},"texts":{"k":{"ref":"a-b","edition":"e","contentSha1":"s","dois":[],)"
         R"("file":"f","receivedAt":"2025-03-01T10:20:30Z"}}})",
         JsonFailure::dataCorrupted, "Not a paper ref: a-b"},
    };
    for (const Case& c : cases) {
        try {
            QuorlatSupport::fromJSON<FamilyTextShelf::Index>(QuorlatSupport::parseJson(c.index));
            ADD_FAILURE() << c.index << " read";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.failure(), c.failure) << c.index;
            EXPECT_EQ(e.what(), c.message) << c.index;
        }
    }
}

TEST(FamilyTextShelfIndex, AnEntryOutsideTheFolderIsLeftOutWhenRead) {
    Json json = QuorlatSupport::parseJson(indexJSON);
    json["texts"]["lumsey:team:C"] = json["texts"]["ferrowin:team:B"];
    json["texts"]["lumsey:team:C"]["file"] = "../elsewhere.json";
    const auto read = QuorlatSupport::fromJSON<FamilyTextShelf::Index>(json);
    EXPECT_EQ(read.texts.size(), 1u);
    EXPECT_TRUE(read.texts.count("ferrowin:team:B"));
}
