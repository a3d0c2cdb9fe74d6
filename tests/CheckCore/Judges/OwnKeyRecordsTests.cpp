// The own-key records: the reply's JSON form both ways, the error texts and
// codes, the client-error rule and the body hash.

#include <gtest/gtest.h>

#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/Judges/OwnKeyRecords.h"

using namespace CheckCore;

namespace {

TEST(OwnKeyReply, JSONRoundTripDropsFromCache) {
    OwnKeyReply reply{OwnKeyReply::Stop::refused, "refusal", std::nullopt, "claude-opus-5", true, "bio", {1, 2, 3, 4}};
    reply.fromCache = true;
    const QuorlatSupport::Json json = toJSON(reply);
    EXPECT_FALSE(json.contains("fromCache"));
    EXPECT_FALSE(json.contains("text"));
    OwnKeyReply back = QuorlatSupport::fromJSON<OwnKeyReply>(json);
    EXPECT_FALSE(back.fromCache);
    back.fromCache = true;
    EXPECT_EQ(back, reply);
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(OwnKeyReply{})),
              R"({"served_by_fallback":false,"stop":"other","usage":{"cache_creation_input_tokens":0,)"
              R"("cache_read_input_tokens":0,"input_tokens":0,"output_tokens":0}})");
}

TEST(OwnKeyReply, ReadingRejectsIncompleteJSON) {
    const char* bad[] = {
        R"({"stop":"answered","served_by_fallback":false})",
        R"({"stop":"answered","served_by_fallback":false,"usage":{"input_tokens":1,"output_tokens":1,"cache_creation_input_tokens":1}})",
        R"({"served_by_fallback":false,"usage":{"input_tokens":1,"output_tokens":1,"cache_creation_input_tokens":1,"cache_read_input_tokens":1}})",
        R"({"stop":"done","served_by_fallback":false,"usage":{"input_tokens":1,"output_tokens":1,"cache_creation_input_tokens":1,"cache_read_input_tokens":1}})",
        R"({"stop":"answered","usage":{"input_tokens":1,"output_tokens":1,"cache_creation_input_tokens":1,"cache_read_input_tokens":1}})",
        R"({"stop":"answered","served_by_fallback":false,"usage":{"input_tokens":1.5,"output_tokens":1,"cache_creation_input_tokens":1,"cache_read_input_tokens":1}})",
    };
    for (const char* text : bad)
        EXPECT_THROW(QuorlatSupport::fromJSON<OwnKeyReply>(QuorlatSupport::parseJson(text)), QuorlatSupport::JsonError)
            << text;
}

TEST(OwnKeyUsage, AdditionIsMemberwiseAndSaturates) {
    EXPECT_EQ((OwnKeyUsage{1, 2, 3, 4} + OwnKeyUsage{10, 20, 30, 40}), (OwnKeyUsage{11, 22, 33, 44}));
    EXPECT_EQ((OwnKeyUsage{INT64_MAX, INT64_MIN, 0, 0} + OwnKeyUsage{1, -1, 0, 0}),
              (OwnKeyUsage{INT64_MAX, INT64_MIN, 0, 0}));
}

TEST(OwnKeyError, DescriptionsCodesAndClientErrors) {
    EXPECT_EQ(OwnKeyError::http(529, "overloaded_error", "busy").description(), "HTTP 529 overloaded_error: busy");
    EXPECT_EQ(OwnKeyError::http(529, std::nullopt, "busy").description(), "HTTP 529: busy");
    EXPECT_EQ(OwnKeyError::http(529, std::nullopt, "busy").code(), "http-529");
    EXPECT_EQ(OwnKeyError::network("URLError 28").description(), "つながらない: URLError 28");
    EXPECT_EQ(OwnKeyError::network("x").code(), "network");
    EXPECT_EQ(OwnKeyError::malformedResponse().description(), "答えが読めない形");
    EXPECT_EQ(OwnKeyError::malformedResponse().code(), "malformed");
    EXPECT_EQ(OwnKeyError::notInCache().description(), "答えの控えに無い");
    EXPECT_EQ(OwnKeyError::notInCache().code(), "not-in-cache");
    for (int status : {400, 401, 404, 413, 499})
        EXPECT_TRUE(OwnKeyError::http(status, std::nullopt, "").isClientError()) << status;
    for (int status : {399, 408, 409, 429, 500, 529})
        EXPECT_FALSE(OwnKeyError::http(status, std::nullopt, "").isClientError()) << status;
    EXPECT_FALSE(OwnKeyError::network("").isClientError());
    EXPECT_FALSE(OwnKeyError::notInCache().isClientError());
    EXPECT_FALSE(OwnKeyError::http(500, "a", "b") == OwnKeyError::http(500, std::nullopt, "b"));
}

TEST(OwnKeyBody, HashOfKnownBodies) {
    EXPECT_EQ(OwnKeyBody::hash(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(OwnKeyBody::hash("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
