// The stored unit of the health cache and its JSON form.

#include <gtest/gtest.h>

#include "QuorlatSupport/ISO8601.h"
#include "ReferenceHealth/Cache/CacheEntry.h"
#include "ReferenceHealth/Cache/JSONForms.h"

using namespace ReferenceHealth;
using Payload = CacheEntry::Payload;
using QuorlatSupport::Json;

namespace {

WorkRecord record(std::string title) {
    WorkRecord r;
    r.source = RecordSource::crossref;
    r.doi = "10.1000/x";
    r.title = std::move(title);
    return r;
}

std::chrono::system_clock::time_point at(const char* text) { return *QuorlatSupport::parseISO8601(text); }

}  // namespace

TEST(CacheEntry, IsNegative) {
    const std::pair<Payload, bool> cases[] = {
        {Payload::crossrefWork(std::nullopt), true},
        {Payload::crossrefWork(record("T")), false},
        {Payload::openAlexWork(std::nullopt), true},
        {Payload::openAlexWork(record("T")), false},
        {Payload::doiRegistered(false), true},
        {Payload::doiRegistered(true), false},
        {Payload::candidates({}), true},
        {Payload::candidates({record("T")}), false},
    };
    for (const auto& [payload, negative] : cases) {
        EXPECT_EQ(payload.isNegative(), negative) << toJSON(payload).dump();
        EXPECT_EQ((CacheEntry{{}, payload}).isNegative(), negative);
    }
}

TEST(CacheEntry, PayloadJSONForms) {
    const std::pair<Payload, const char*> cases[] = {
        {Payload::crossrefWork(std::nullopt), R"({"crossrefWork":{}})"},
        {Payload::openAlexWork(std::nullopt), R"({"openAlexWork":{}})"},
        {Payload::doiRegistered(true), R"({"doiRegistered":{"_0":true}})"},
        {Payload::doiRegistered(false), R"({"doiRegistered":{"_0":false}})"},
        {Payload::candidates({}), R"({"candidates":{"_0":[]}})"},
    };
    for (const auto& [payload, json] : cases) {
        EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(payload)), json);
        EXPECT_EQ(QuorlatSupport::fromJSON<Payload>(QuorlatSupport::parseJson(json)), payload) << json;
    }
    const Payload withRecords = Payload::candidates({record("A"), record("B")});
    const Json j = toJSON(withRecords);
    EXPECT_EQ(j.at("candidates").at("_0").at(1).at("title"), "B");
    EXPECT_EQ(QuorlatSupport::fromJSON<Payload>(j), withRecords);
    const Payload work = Payload::openAlexWork(record("W"));
    EXPECT_EQ(QuorlatSupport::fromJSON<Payload>(toJSON(work)), work);
}

TEST(CacheEntry, PayloadReading) {
    // null "_0" and extra members are tolerated where the form allows.
    EXPECT_EQ(QuorlatSupport::fromJSON<Payload>(QuorlatSupport::parseJson(R"({"crossrefWork":{"_0":null}})")),
              Payload::crossrefWork(std::nullopt));
    EXPECT_EQ(QuorlatSupport::fromJSON<Payload>(
                  QuorlatSupport::parseJson(R"({"doiRegistered":{"_0":true,"x":1},"other":2})")),
              Payload::doiRegistered(true));

    const char* invalid[] = {
        R"({})",
        R"({"other":{"_0":true}})",
        R"({"doiRegistered":{"_0":true},"candidates":{"_0":[]}})",
    };
    for (const char* text : invalid) {
        try {
            QuorlatSupport::fromJSON<Payload>(QuorlatSupport::parseJson(text));
            ADD_FAILURE() << "decoded " << text;
        } catch (const QuorlatSupport::JsonError& e) {
            EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::typeMismatch);
            EXPECT_NE(std::string(e.what()).find("Invalid number of keys found, expected one."), std::string::npos)
                << e.what();
        }
    }
    const char* broken[] = {
        R"({"doiRegistered":{}})",
        R"({"doiRegistered":{"_0":null}})",
        R"({"doiRegistered":{"_0":"yes"}})",
        R"({"candidates":{}})",
        R"({"candidates":{"_0":{}}})",
        R"({"candidates":{"_0":[{"source":"nowhere"}]}})",
        R"({"crossrefWork":true})",
        R"({"crossrefWork":{"_0":{"source":"crossref"}}})",
        R"([])",
    };
    for (const char* text : broken)
        EXPECT_THROW(QuorlatSupport::fromJSON<Payload>(QuorlatSupport::parseJson(text)), QuorlatSupport::JsonError)
            << text;
}

TEST(CacheEntry, EntryJSON) {
    const CacheEntry entry{at("2024-05-01T12:34:56Z"), Payload::doiRegistered(true)};
    const Json j = toJSON(entry);
    EXPECT_EQ(j.at("storedAt"), "2024-05-01T12:34:56Z");
    EXPECT_EQ(QuorlatSupport::fromJSON<CacheEntry>(j), entry);

    for (const char* text : {R"({"payload":{"doiRegistered":{"_0":true}}})", R"({"storedAt":"2024-05-01T12:34:56Z"})",
                             R"({"storedAt":"yesterday","payload":{"doiRegistered":{"_0":true}}})",
                             R"({"storedAt":"2024-05-01T12:34:56Z","payload":{}})"})
        EXPECT_THROW(QuorlatSupport::fromJSON<CacheEntry>(QuorlatSupport::parseJson(text)), QuorlatSupport::JsonError)
            << text;
}

TEST(CacheEntry, StoredAtIsWrittenInWholeSeconds) {
    const auto stored = at("2024-05-01T12:34:56Z") + std::chrono::milliseconds(750);
    const CacheEntry entry{stored, Payload::candidates({})};
    const CacheEntry back = QuorlatSupport::fromJSON<CacheEntry>(toJSON(entry));
    EXPECT_EQ(back.storedAt, at("2024-05-01T12:34:56Z"));
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(back.storedAt),
              std::chrono::floor<std::chrono::seconds>(stored));
}
