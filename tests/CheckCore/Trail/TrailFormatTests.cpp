// The trail's JSON form: exact keys and layout against a hand-written
// golden file, round trips, the lenient reading and the version gate.

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "CheckCore/CheckCoreJSON.h"
#include "TrailTesting.h"

namespace {

using namespace CheckCore;
using namespace TrailTesting;
using QuorlatSupport::Json;
using QuorlatSupport::jsonText;

// The comparison is byte for byte against the hand-written fixture, so any change to key order,
// indentation, escaping or which members are written has to be made in fullTrail(), the encoder
// and the fixture together.
TEST(TrailFormat, EncodesExactlyAsTheGoldenFile) {
    // Keys sorted, pretty-printed, "/" unescaped, absent optionals left out
    // and the pending decision's "date" written as null.
    EXPECT_EQ(fullTrail().encoded(), fixture("full.quorlat-check.json"));
}

// A trail of many checks, each with its own mix of present and absent
// members, texts that need escaping and members under unknown keys.
Trail variedTrail() {
    // A fixed seed gives the same 300 checks on every run, so a failure can be reproduced. Adding,
    // removing or reordering any chance() or text() call below shifts every later draw and yields
    // a different trail.
    std::mt19937 random(7);
    // Draws a value in 0..99 and tests it against percent, so chance(30) is true for 30 of the 100
    // values; each call advances the shared engine.
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // The texts mix plain words, an empty string, characters JSON must escape, control bytes,
    // bytes above ASCII and an embedded NUL. The NUL text is built with an explicit length of 6
    // because a bare literal would end the std::string at the NUL.
    const std::vector<std::string> texts{"plain words",
                                         "",
                                         "quote \" and \\ and 10.1000/a/b",
                                         "tab\tnew\nline\r\x01\x1f\x7f",
                                         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80",
                                         "broken \xC3 \xE2\x80 \xFF",
                                         std::string("nul\0in", 6)};
    // uniform_int_distribution is inclusive at both ends, hence size() - 1 as the upper bound;
    // each of the seven texts is equally likely.
    auto text = [&] { return texts[std::uniform_int_distribution<std::size_t>(0, texts.size() - 1)(random)]; };
    // Starting from fullTrail() keeps every trail-level member present, and the generated checks
    // are appended after its own checks.
    Trail t = fullTrail();
    // The unknown key names sort before, among and after the known top-level keys, so the sorted
    // layout is checked with unknown members interleaved. Each value is held as JSON text: an
    // array of an int, a double and null, a random string, and an empty object.
    t.unknownKeys = {{"a_first", jsonText(Json{1, 2.5, nullptr})},
                     {"m_middle", jsonText(text())},
                     {"zz_last", jsonText(Json::object())}};
    for (int i = 0; i < 300; ++i) {
        // About half the checks start full and half minimal. checkID(i + 3) numbers the minimal
        // ones c003, c004 and onward, and their claim hash is an arbitrary string that must come
        // through the round trip unchanged.
        Trail::Check c = chance(50) ? fullCheck() : minimalCheck(Trail::checkID(i + 3), "sha256:" + std::to_string(i));
        // Every check gets a random claim text and file name, so the sample texts reach string
        // members of every check.
        c.claimText = text();
        c.location.file = text();
        if (chance(30)) c.location.page.reset();
        if (chance(30)) c.citeKeys.reset();
        // An empty but present issues list is distinct from an absent one and must encode and
        // decode as such.
        if (chance(30)) c.issues = std::vector<Issue>{};
        if (chance(40)) c.paper = Trail::PaperRef{text(), std::nullopt, std::nullopt};
        if (chance(40)) c.evidence = Trail::Evidence{std::nullopt, text(), 3, std::nullopt};
        // The negative number here, like passage = -1 and paragraphs {4, 0, -3} below, checks that
        // signed integers survive the round trip.
        if (chance(30)) c.judgedBy = JudgeMethod{-2, std::nullopt, text()};
        // Each member of the model answer is present or absent on its own coin flip, so many
        // combinations of optional members get written.
        if (chance(50)) {
            ModelAnswer a;
            a.verdict = text();
            a.passage = -1;
            if (chance(50)) a.reason = text();
            // The third member is either a present false or absent, so a false value must not be
            // dropped as if it were missing.
            if (chance(50))
                a.hedge = HedgeAnswer{text(), chance(50), chance(50) ? std::optional<bool>(false) : std::nullopt};
            if (chance(50)) a.paragraphs = std::vector<std::int64_t>{4, 0, -3};
            if (chance(50)) a.paper = text();
            if (chance(50)) a.sources = std::vector<ModelAnswer::Source>{{text(), 2}, {text(), 9}};
            if (chance(50)) a.answeredBy = text();
            c.modelAnswer = a;
        }
        if (chance(50)) {
            HedgeSignal h;
            h.kinds = {HedgeSignal::Kind{}};
            h.evidenceTerms = {text()};
            if (chance(50)) h.foundBy = text();
            // The hedge signal is present or absent at random; when present it has one default
            // kind and one evidence term.
            c.signals =
                JudgmentSignals{{text()}, {text(), text()}, chance(50) ? std::optional<HedgeSignal>(h) : std::nullopt};
        }
        // d refers to the check's own decision, so the edits below land in c before it is moved
        // into the trail.
        auto& d = c.userDecision;
        if (chance(50)) d.note = text();
        if (chance(50)) d.date.reset();
        // The third member is a random double in [0.8, 1.0), which checks that arbitrary
        // fractional values are written and read back to the same bytes.
        if (chance(50))
            d.carriedOver =
                Trail::CarriedOver{"sha256:x", chance(50) ? std::optional<std::string>(text()) : std::nullopt,
                                   std::uniform_real_distribution<double>(0.8, 1.0)(random)};
        // "note" is also the decision's own key. As its value says, it is never written, so the
        // encoded decision keeps its real note. "Note" differs only in case and stays an unknown
        // key.
        if (chance(40))
            d.unknownKeys = {{"Note", jsonText(text())}, {"note", jsonText("never written: the record's own name")}};
        // "judged_in_by_hand" begins with the known key "judged_in", so sorting must place it
        // after the shorter key rather than confuse the two. 1e-9 checks how a small double is
        // written.
        if (chance(40))
            c.unknownKeys = {{"aa", jsonText(text())},
                             {"judged_in_by_hand", jsonText(Json{{"x", text()}})},
                             {"zzz", jsonText(1e-9)}};
        (chance(10) ? t.retiredChecks : t.checks).push_back(std::move(c));
    }
    return t;
}

TEST(TrailFormat, WritesTheBytesOfADumpOfItsJSONTree) {
    // Covers the smallest, the fullest and the randomised trail.
    for (const Trail& t : {minimalTrail(), fullTrail(), variedTrail()}) {
        const std::string bytes = t.encoded();
        // encoded() must equal a dump of toJSON() with options {2} plus one final line feed, so
        // the writer adds nothing the JSON tree does not hold.
        EXPECT_EQ(bytes, QuorlatSupport::dumpJson(toJSON(t), {2}) + "\n");
        // Bytes are compared rather than trails because encoding replaces malformed bytes (see
        // MalformedUTF8FromAManuscriptIsReplacedNotThrown). The decoded trail can therefore differ
        // from t, while a second encoding must equal the first exactly.
        EXPECT_EQ(Trail::decode(bytes).encoded(), bytes);
    }
}

TEST(TrailFormat, GoldenFileDecodesToTheSampleTrail) {
    // read() is the lenient path: it returns a Reading whose clean() reports whether anything had
    // to be dropped or replaced, and the golden file must read with nothing of the kind.
    auto reading = Trail::read(fixture("full.quorlat-check.json"));
    EXPECT_TRUE(reading.clean());
    EXPECT_EQ(reading.trail, fullTrail());
}

TEST(TrailFormat, RoundTripsWithOptionalMembersAbsentPresentAndMixed) {
    Trail full = fullTrail();
    // mixed removes optional members at the top, in the manuscript, in the run and in one nested
    // decision. It also swaps in an empty hedge signal, sets a stage and adds a retired check, so
    // one trail holds present, absent and empty values side by side.
    Trail mixed = fullTrail();
    mixed.health.reset();
    mixed.manuscript.files.reset();
    mixed.run.judgedBy.reset();
    mixed.checks[0].userDecision.carriedOver->fromText.reset();
    // A default HedgeSignal is present but empty and must come back present, not absent.
    mixed.checks[0].signals->hedge = HedgeSignal{};
    mixed.checks[0].stage = Trail::Stage::final;
    mixed.checks[0].issues = std::vector<Issue>{};  // present but empty stays empty
    mixed.retiredChecks = {fullCheck()};
    for (const Trail& t : {minimalTrail(), full, mixed}) {
        // Each trail must read back clean and equal; on failure the encoded text is printed to
        // show what was written.
        auto reading = Trail::read(t.encoded());
        EXPECT_TRUE(reading.clean());
        EXPECT_EQ(reading.trail, t) << t.encoded();
    }
}

TEST(TrailFormat, MinimalTrailWritesOnlyRequiredMembers) {
    Trail t = minimalTrail();
    t.checks = {minimalCheck("c001", "sha256:1")};
    // The encoded text is parsed back into a JSON tree so that the presence of individual members
    // can be checked.
    Json j = QuorlatSupport::parseJson(t.encoded());
    EXPECT_EQ(j["manuscript"], Json({{"file", "paper.tex"}}));
    // Run writes id and tool_version even when they are empty, and engine defaults to "local";
    // every other run member is left out.
    EXPECT_EQ(j["run"], Json({{"id", ""}, {"tool_version", ""}, {"engine", "local"}}));
    EXPECT_FALSE(j.contains("health"));
    EXPECT_FALSE(j.contains("retired_checks"));
    const Json& c = j["checks"][0];
    // Evidence and paper are written as empty objects rather than omitted, unlike the optional
    // members listed below.
    EXPECT_EQ(c["evidence"], Json::object());
    EXPECT_EQ(c["paper"], Json::object());
    // A pending decision writes an empty note and a null date instead of leaving them out.
    EXPECT_EQ(c["user_decision"], Json({{"status", "pending"}, {"note", ""}, {"date", nullptr}}));
    for (const char* absent : {"cite_keys", "issues", "judged_by", "judged_in", "input_hash", "candidates_hash",
                               "model_answer", "signals", "stage"})
        EXPECT_FALSE(c.contains(absent)) << absent;
}

TEST(TrailFormat, MalformedUTF8FromAManuscriptIsReplacedNotThrown) {
    Trail t = minimalTrail();
    Trail::Check c = minimalCheck("c001", "sha256:1");
    c.claimText = std::string("bad \xC3 byte \xFF");
    t.checks = {c};
    std::string bytes;
    // Encoding must not throw on bytes that are not valid UTF-8; each bad byte in the claim text
    // comes back as the same three-byte sequence.
    ASSERT_NO_THROW(bytes = t.encoded());
    EXPECT_EQ(Trail::decode(bytes).checks[0].claimText, "bad \xEF\xBF\xBD byte \xEF\xBF\xBD");
}

TEST(TrailFormat, FileLiesBesideTheManuscriptWithItsExtensionKept) {
    // The suffix is appended to the whole path, so the manuscript's own extension stays and a
    // relative name gives a relative result.
    EXPECT_EQ(Trail::fileURL("/home/u/papers/study.docx"), "/home/u/papers/study.docx.quorlat-check.json");
    EXPECT_EQ(Trail::fileURL("paper.tex"), "paper.tex.quorlat-check.json");
}

TEST(TrailFormat, AllCiteKeysAreDistinctAndSortedByCodePoints) {
    Trail::Check c;
    c.citeKey = "solo";
    EXPECT_EQ(c.allCiteKeys(), std::vector<std::string>{"solo"});
    // With only citeKey set, the list is that key alone. Once citeKeys is present, "solo" no
    // longer appears and the repeated "b" is dropped. The last two keys are two byte spellings the
    // method counts as one, so only the first appears, and byte order puts "Z" before "a".
    c.citeKeys = std::vector<std::string>{"b", "a", "b", "\xC3\xA9t\xC3\xA9", "e\xCC\x81t\xC3\xA9", "Z"};
    EXPECT_EQ(c.allCiteKeys(), (std::vector<std::string>{"Z", "a", "b", "\xC3\xA9t\xC3\xA9"}));
}

// The lenient reading: a base trail with one change each.
struct LenientCase {
    const char* name;
    // Edits a freshly parsed copy of the full trail's JSON.
    std::function<void(Json&)> change;
    // Asserts on the Reading produced from the edited text.
    std::function<void(const Trail::Reading&)> expect;
    // Expected value of reading.clean() after the change.
    bool clean;
};

// Parses the encoded full trail afresh on each call, so every case starts from the same unedited
// tree.
Json baseJSON() { return QuorlatSupport::parseJson(fullTrail().encoded()); }

TEST(TrailFormat, LenientReadingTable) {
    // The clean flag differs between similar changes. Checks set to null reads clean, but checks
    // that are not a list do not. Unknown keys on the trail, a check or a decision are kept and
    // read clean, while an unknown key in a location or the manuscript is discarded and marks the
    // reading unclean.
    const std::vector<LenientCase> cases{
        {"no library", [](Json& j) { j.erase("library"); },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.library.type, "bibtex"); }, true},
        {"library without type", [](Json& j) { j["library"] = Json::object(); },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.library.type, "bibtex"); }, true},
        {"no run", [](Json& j) { j.erase("run"); },
         [](const Trail::Reading& r) {
             // With run missing, the reading uses a default Run, whose engine is "local".
             EXPECT_EQ(r.trail.run, Trail::Run{});
             EXPECT_EQ(r.trail.run.engine, "local");
         },
         true},
        {"run members of the wrong type",
         [](Json& j) {
             // Each wrongly typed member falls back on its own: engine to "local", mode and
             // judged_by to absent. Meanwhile id and complete keep the full trail's values.
             j["run"]["engine"] = 5;
             j["run"]["mode"] = true;
             j["run"]["judged_by"] = "x";
         },
         [](const Trail::Reading& r) {
             EXPECT_EQ(r.trail.run.engine, "local");
             EXPECT_FALSE(r.trail.run.mode);
             EXPECT_FALSE(r.trail.run.judgedBy);
             EXPECT_EQ(r.trail.run.id, "run-2");
             EXPECT_EQ(r.trail.run.complete, true);
         },
         true},
        {"no checks", [](Json& j) { j.erase("checks"); },
         [](const Trail::Reading& r) { EXPECT_TRUE(r.trail.checks.empty()); }, true},
        {"checks null", [](Json& j) { j["checks"] = nullptr; },
         [](const Trail::Reading& r) { EXPECT_TRUE(r.trail.checks.empty()); }, true},
        {"checks not a list", [](Json& j) { j["checks"] = "c001"; },
         [](const Trail::Reading& r) { EXPECT_TRUE(r.trail.checks.empty()); }, false},
        {"one unreadable check keeps the others", [](Json& j) { j["checks"][0].erase("claim_hash"); },
         [](const Trail::Reading& r) {
             // Without its claim hash the first check is dropped and only the second, c002, is
             // kept; the reading is not clean.
             ASSERT_EQ(r.trail.checks.size(), 1u);
             EXPECT_EQ(r.trail.checks[0].id, "c002");
         },
         false},
        {"a check that is not an object", [](Json& j) { j["checks"].push_back(7); },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks.size(), 2u); }, false},
        {"unknown verdict", [](Json& j) { j["checks"][0]["verdict"] = "maybe"; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].verdict, Verdict::needsReview); }, true},
        {"issues with an unknown code",
         [](Json& j) {
             // The known code is kept and the unknown one dropped, leaving only retracted; the
             // reading still counts as clean.
             j["checks"][0]["issues"] = Json{"retracted", "bogus"};
         },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].issues, std::vector<Issue>{Issue::retracted}); },
         true},
        {"issues not strings", [](Json& j) { j["checks"][0]["issues"] = Json{1}; },
         [](const Trail::Reading& r) { EXPECT_FALSE(r.trail.checks[0].issues); }, true},
        {"unknown decision status", [](Json& j) { j["checks"][0]["user_decision"]["status"] = "archived"; },
         [](const Trail::Reading& r) {
             // An unknown status falls back to pending while the note from the file is kept, and
             // the reading is not clean.
             const auto& d = r.trail.checks[0].userDecision;
             EXPECT_EQ(d.status, Trail::UserDecision::Status::pending);
             EXPECT_EQ(d.note, "checked against the PDF");
         },
         false},
        {"decision not an object", [](Json& j) { j["checks"][0]["user_decision"] = "accepted"; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].userDecision, Trail::UserDecision::pending()); },
         false},
        {"decision without note and date",
         [](Json& j) {
             // A decision with only a status reads as pending() with its default note and date,
             // and counts as clean.
             j["checks"][1]["user_decision"] = Json{{"status", "pending"}};
         },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[1].userDecision, Trail::UserDecision::pending()); },
         true},
        {"stage final", [](Json& j) { j["checks"][0]["stage"] = "final"; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].stage, Trail::Stage::final); }, true},
        {"unknown stage", [](Json& j) { j["checks"][0]["stage"] = "model"; },
         [](const Trail::Reading& r) { EXPECT_FALSE(r.trail.checks[0].stage); }, true},
        {"paper ref that is no family reference", [](Json& j) { j["checks"][0]["paper"]["ref"] = "nocolon"; },
         [](const Trail::Reading& r) {
             // The malformed ref is dropped alone and the doi of the same paper kept. By contrast,
             // a wrongly typed doi or evidence page resets the whole paper or evidence.
             EXPECT_FALSE(r.trail.checks[0].paper.ref);
             EXPECT_EQ(r.trail.checks[0].paper.doi, "10.1000/xyz");
         },
         true},
        {"paper doi of the wrong type", [](Json& j) { j["checks"][0]["paper"]["doi"] = 5; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].paper, Trail::PaperRef{}); }, true},
        {"evidence of the wrong type", [](Json& j) { j["checks"][0]["evidence"]["page"] = "2"; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.checks[0].evidence, Trail::Evidence{}); }, true},
        {"model answer unreadable", [](Json& j) { j["checks"][0]["model_answer"] = Json::object(); },
         [](const Trail::Reading& r) { EXPECT_FALSE(r.trail.checks[0].modelAnswer); }, true},
        {"health with a required member missing", [](Json& j) { j["health"].erase("online"); },
         [](const Trail::Reading& r) {
             // A health section missing a required member is dropped as a whole, yet the checks
             // are still read and the reading stays clean.
             EXPECT_FALSE(r.trail.health);
             EXPECT_EQ(r.trail.checks.size(), 2u);
         },
         true},
        {"unknown keys of the trail, a check and a decision are kept",
         [](Json& j) {
             // Unknown keys at these three levels are kept as JSON text in the matching
             // unknownKeys map, so the result is the full trail plus those three entries.
             j["future"] = 1;
             j["checks"][0]["future"] = Json::object();
             j["checks"][1]["user_decision"]["Note"] = "Verified on p.3";
         },
         [](const Trail::Reading& r) {
             Trail expected = fullTrail();
             expected.unknownKeys["future"] = jsonText(1);
             expected.checks[0].unknownKeys["future"] = jsonText(Json::object());
             expected.checks[1].userDecision.unknownKeys["Note"] = jsonText("Verified on p.3");
             EXPECT_EQ(r.trail, expected);
         },
         true},
        {"unknown key in a location", [](Json& j) { j["checks"][0]["location"]["column"] = 4; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail, fullTrail()); }, false},
        {"unknown key in the manuscript", [](Json& j) { j["manuscript"]["title"] = "T"; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail, fullTrail()); }, false},
        {"an unknown key set to null inside the health section is nothing lost",
         [](Json& j) { j["health"]["items"][0]["later"] = nullptr; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail, fullTrail()); }, true},
        {"schema version 0 reads", [](Json& j) { j["schema_version"] = 0; },
         [](const Trail::Reading& r) { EXPECT_EQ(r.trail.schemaVersion, 0); }, true},
        {"an unreadable retired check",
         [](Json& j) {
             j["retired_checks"] = Json::array({Json{{"id", "c009"}}});
         },
         [](const Trail::Reading& r) { EXPECT_TRUE(r.trail.retiredChecks.empty()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree and is dumped with dumpJson's default options rather
        // than the encoder's {2}.
        Json j = baseJSON();
        c.change(j);
        Trail::Reading reading;
        // read() must report problems through the Reading, never by throwing.
        ASSERT_NO_THROW(reading = Trail::read(QuorlatSupport::dumpJson(j)));
        c.expect(reading);
        EXPECT_EQ(reading.clean(), c.clean);
    }
}

// Unlike read()'s lenient handling, decode() throws JsonError for text that is not JSON, a missing
// or fractional schema version, a missing manuscript or manuscript file, and a top-level array.
TEST(TrailFormat, UnreadableFilesFailWithTheDecodersError) {
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases{
        {"not JSON", [] { return std::string("{\"schema_version\": 1,"); }},
        {"no schema version",
         [] {
             Json j = baseJSON();
             j.erase("schema_version");
             return QuorlatSupport::dumpJson(j);
         }},
        {"fractional version",
         [] {
             Json j = baseJSON();
             j["schema_version"] = 1.5;
             return QuorlatSupport::dumpJson(j);
         }},
        {"no manuscript",
         [] {
             Json j = baseJSON();
             j.erase("manuscript");
             return QuorlatSupport::dumpJson(j);
         }},
        {"manuscript without file",
         [] {
             Json j = baseJSON();
             j["manuscript"].erase("file");
             return QuorlatSupport::dumpJson(j);
         }},
        {"a list at the top", [] { return std::string("[1]"); }},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // bytes is called here, so each case builds its text fresh from baseJSON().
        EXPECT_THROW(Trail::decode(bytes()), QuorlatSupport::JsonError);
    }
}

TEST(TrailFormat, NewerSchemaIsRefusedBeforeAnythingElseIsRead) {
    for (std::int64_t version : {2, 9}) {
        // manuscript is a number, which would itself make decoding fail, so catching
        // NewerSchemaError shows that the version is checked before any other member is read.
        Json j = Json{{"schema_version", version}, {"manuscript", 5}};  // the rest does not matter
        try {
            Trail::decode(QuorlatSupport::dumpJson(j));
            FAIL() << "decoded a newer schema";
        } catch (const Trail::NewerSchemaError& e) {
            // The error carries the version found, the newerSchema failure and that failure's case
            // name as text.
            EXPECT_EQ(e.version(), version);
            EXPECT_EQ(e.failure(), Trail::Failure::newerSchema);
            EXPECT_EQ(e.caseName(), "newerSchema");
        }
    }
}

}  // namespace
