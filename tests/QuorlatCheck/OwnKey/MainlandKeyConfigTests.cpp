// The configuration of locally filed model services in the update answer,
// how long a kept one stays in force, the region test and the recording of
// the time zone's country.

#include <gtest/gtest.h>

#include <filesystem>

#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatSupport/Json.h"

using namespace QuorlatCheck;
using QuorlatSupport::Json;
namespace fs = std::filesystem;

namespace {

const Json goodModel = Json::parse(R"({"provider":" P ","service":"S","filing":"F-1",
    "baseURL":" https://api.example.cn/v1 ","models":[" m1 ",""," m2"]})");

Json with(Json object, const std::string& key, Json value) {
    if (value.is_null())
        object.erase(key);
    else
        object[key] = std::move(value);
    return object;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mainland-" + std::to_string(::getpid()) +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace

TEST(MainlandKeyConfig, ReadsTheConfiguration) {
    EXPECT_FALSE(MainlandKeyConfig::fromJSON(Json::array()));
    EXPECT_FALSE(MainlandKeyConfig::fromJSON(Json("x")));
    const auto empty = MainlandKeyConfig::fromJSON(Json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, MainlandKeyConfig{});

    const auto config = MainlandKeyConfig::fromJSON(Json{{"enabled", true},
                                                         {"models", Json::array({goodModel, 7})},
                                                         {"blockedTerms", Json::array({" a ", "", 3, "b"})},
                                                         {"onlineNumber", "  "},
                                                         {"termsURL", " https://example.cn/terms "},
                                                         {"reportURL", "not a url"}});
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->enabled);
    ASSERT_EQ(config->models.size(), 1u);
    EXPECT_EQ(config->models[0],
              (MainlandKeyConfig::Model{"P", "S", "F-1", "https://api.example.cn/v1", "openai", {"m1", "m2"}}));
    EXPECT_EQ(config->blockedTerms, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(config->onlineNumber);
    EXPECT_EQ(config->termsURL, "https://example.cn/terms");
    EXPECT_FALSE(config->reportURL);
    EXPECT_EQ(config->maxAgeDays, 30);
}

TEST(MainlandKeyConfig, MaxAgeDays) {
    const std::pair<Json, std::int64_t> cases[] = {{0, 1}, {-5, 1}, {7, 7}, {"7", 30}, {nullptr, 30}, {7.5, 30}};
    for (const auto& [value, days] : cases) {
        Json object = Json::object();
        if (!value.is_null()) object["maxAgeDays"] = value;
        EXPECT_EQ(MainlandKeyConfig::fromJSON(object)->maxAgeDays, days) << value.dump();
    }
}

TEST(MainlandKeyConfig, ModelChecks) {
    struct Case {
        const char* name;
        Json model;
        bool kept;
        std::string dialect = "openai";
    } cases[] = {
        {"complete", goodModel, true},
        {"anthropic dialect", with(goodModel, "dialect", " anthropic "), true, "anthropic"},
        {"empty dialect", with(goodModel, "dialect", ""), true},
        {"dialect in capitals", with(goodModel, "dialect", "Openai"), false},
        {"unknown dialect", with(goodModel, "dialect", "gemini"), false},
        {"http address", with(goodModel, "baseURL", "http://api.example.cn/v1"), false},
        {"scheme in capitals", with(goodModel, "baseURL", "HTTPS://api.example.cn/v1"), false},
        {"no host", with(goodModel, "baseURL", "https:///v1"), false},
        {"no provider", with(goodModel, "provider", nullptr), false},
        {"blank service", with(goodModel, "service", "  "), false},
        {"blank filing", with(goodModel, "filing", ""), false},
        {"blank models", with(goodModel, "models", Json::array({" ", ""})), false},
        {"models not all strings", with(goodModel, "models", Json::array({"m", 1})), false},
        {"models not an array", with(goodModel, "models", "m"), false},
    };
    for (const Case& c : cases) {
        const auto config = MainlandKeyConfig::fromJSON(Json{{"models", Json::array({c.model})}});
        ASSERT_TRUE(config) << c.name;
        EXPECT_EQ(config->models.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(config->models[0].dialect, c.dialect) << c.name;
        }
    }
}

TEST(MainlandKeyConfig, InForceWhileFresh) {
    using namespace std::chrono;
    const system_clock::time_point answered = system_clock::time_point(seconds(1'800'000'000));
    const Json config = {{"enabled", true}, {"models", Json::array({goodModel})}, {"maxAgeDays", 30}};
    const auto kept = [&](Json value, std::optional<system_clock::time_point> at) {
        return std::optional<CachedUpdateAnswer>(CachedUpdateAnswer{std::move(value), at});
    };
    struct Case {
        const char* name;
        std::optional<CachedUpdateAnswer> cached;
        system_clock::time_point now;
        bool inForce;
    } cases[] = {
        {"exactly 30 days", kept(config, answered), answered + days(30), true},
        {"30 days and a second", kept(config, answered), answered + days(30) + seconds(1), false},
        {"just received", kept(config, answered), answered, true},
        {"received in the future", kept(config, answered), answered - seconds(1), false},
        {"no answer time", kept(config, std::nullopt), answered, false},
        {"nothing kept", std::nullopt, answered, false},
        {"switched off", kept(with(config, "enabled", false), answered), answered, false},
        {"no valid model", kept(with(config, "models", Json::array({7})), answered), answered, false},
        {"not an object", kept(Json::array(), answered), answered, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MainlandKeyConfig::current(c.cached, c.now).has_value(), c.inForce) << c.name;

    // The application's kept answer is fed by the update check.
    setCachedUpdateAnswer([&] { return kept(config, answered); });
    EXPECT_TRUE(MainlandKeyConfig::current(answered + days(1)));
    setCachedUpdateAnswer(nullptr);
    EXPECT_FALSE(MainlandKeyConfig::current(answered + days(1)));
}

TEST_F(Settings, Region) {
    SettingsStore settings(dir_ / "settings.json");
    struct Case {
        const char* name;
        std::optional<std::string> locale;
        std::optional<std::string> storefront;
        bool mainland;
    } cases[] = {
        {"locale cn", "cn", std::nullopt, true},
        {"locale CN", "CN", std::nullopt, true},
        {"storefront chn", std::nullopt, "chn", true},
        {"storefront CHN", "US", "CHN", true},
        {"Hong Kong", "HK", "HKG", false},
        {"nothing known", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        if (c.storefront)
            settings.set(SettingsKey::storefront, *c.storefront);
        else
            settings.remove(SettingsKey::storefront);
        EXPECT_EQ(MainlandKeyConfig::isMainland(settings, c.locale), c.mainland) << c.name;
    }
}

TEST_F(Settings, StorefrontFromTheTimeZone) {
    SettingsStore settings(dir_ / "settings.json");
    const std::pair<std::string, std::optional<std::string>> zones[] = {
        {"Asia/Shanghai", "CHN"}, {"Asia/Hong_Kong", "HKG"},   {"Europe/Berlin", "DEU"},
        {"UTC", std::nullopt},    {"Etc/GMT+3", std::nullopt}, {"Nowhere/Atlantis", std::nullopt}};
    for (const auto& [zone, country] : zones) EXPECT_EQ(timeZoneCountry(zone), country) << zone;

    recordStorefront(settings, "Asia/Shanghai");
    EXPECT_EQ(settings.optionalString(SettingsKey::storefront), "CHN");
    EXPECT_TRUE(MainlandKeyConfig::isMainland(settings, std::nullopt));
    // A zone of no country keeps the last known one.
    recordStorefront(settings, "UTC");
    EXPECT_EQ(settings.optionalString(SettingsKey::storefront), "CHN");
    recordStorefront(settings, "Asia/Hong_Kong");
    EXPECT_EQ(settings.optionalString(SettingsKey::storefront), "HKG");
    EXPECT_FALSE(MainlandKeyConfig::isMainland(settings, std::nullopt));
    recordStorefront(settings, std::nullopt);
    EXPECT_EQ(settings.optionalString(SettingsKey::storefront), "HKG");
}

TEST(MainlandKeyConfig, LocaleRegionFromTheEnvironment) {
    const char* saved[] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    const std::string kept[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(currentLocaleRegion(), "CN");
    ::setenv("LC_ALL", "de_DE.UTF-8@euro", 1);
    EXPECT_EQ(currentLocaleRegion(), "DE");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(currentLocaleRegion(), std::nullopt);
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], kept[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}
