// The health run's cost. On virtual time (waits move a clock at once, a
// canned in-process service answers): wall time of a run of 100 and 500
// references, the requests it sends, and the virtual seconds its pacing
// needs (the lower bound of a real run). Over loopback: the real overhead
// of one request through the gate and the transport to a local fake.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/Online/CurlHealthTransport.h"

#ifdef QUORLAT_BENCH_LOOPBACK
#include "FakeServices.h"  // tests/Support: the loopback fake of the services
#endif

using namespace ReferenceHealth;

namespace {

// Half the references carry a DOI the registry knows; the rest are found
// by nothing and go through the whole search.
class CannedServices : public HealthTransport {
public:
    HealthResponse send(const HealthRequest& request, std::stop_token) override {
        const std::string& url = request.url;
        const auto works = url.find("/works/10.");
        if (works != std::string::npos && url.find("?") == std::string::npos) {
            const std::string doi = url.substr(works + 7);
            const std::string body = R"({"status":"ok","message":{"DOI":")" + doi +
                                     R"(","type":"journal-article","title":["Paper )" + doi.substr(8) +
                                     R"( on growing cells"],"author":[{"given":"Ann","family":"Smith"}],)"
                                     R"("issued":{"date-parts":[[2019]]}}})";
            return HealthResponse(200, {}, body);
        }
        if (url.find("/autocomplete/") != std::string::npos) return HealthResponse(200, {}, R"({"results":[]})");
        if (url.find("openalex") != std::string::npos) return HealthResponse(200, {}, R"({"results":[]})");
        if (url.find("/works?") != std::string::npos)
            return HealthResponse(200, {}, R"({"status":"ok","message":{"items":[]}})");
        return HealthResponse(404, {}, "");
    }
};

HealthInput references(int n) {
    HealthInput input;
    for (int i = 0; i < n; ++i) {
        ReferenceItem item;
        item.key = "k" + std::to_string(i);
        item.authors = {"Smith, Ann"};
        item.year = 2019;
        if (i % 2 == 0) {
            item.doi = "10.5555/p" + std::to_string(i);
            item.title = "Paper p" + std::to_string(i) + " on growing cells";
        } else
            item.title = "An unknown study number " + std::to_string(i) + " of cell growth";
        input.references.push_back(item);
    }
    return input;
}

void BM_HealthRunVirtualTime(benchmark::State& state) {
    const HealthInput input = references(static_cast<int>(state.range(0)));
    auto transport = std::make_shared<CannedServices>();
    ReferenceHealthChecker::Settings settings;
    settings.maxRequests = 100000;
    double virtualSeconds = 0;
    std::int64_t requests = 0;
    for (auto _ : state) {
        HealthTime now = HealthTime(std::chrono::seconds(1714564800));
        const HealthTime start = now;
        ReferenceHealthChecker checker(
            settings, transport, nullptr, [] { return true; },
            [&now](double s, std::stop_token) { now = addingSeconds(now, s); }, [&now] { return now; });
        const HealthReport report = checker.check(input);
        benchmark::DoNotOptimize(report.items.data());
        virtualSeconds = std::chrono::duration<double>(now - start).count();
        requests = report.requests.total();
    }
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_HealthRunVirtualTime)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

#ifdef QUORLAT_BENCH_LOOPBACK
void BM_LoopbackRequest(benchmark::State& state) {
    ReferenceHealthTest::FakeServices fake(false);
    fake.addCrossrefWork({{"DOI", "10.5555/a.1"}, {"title", {"A paper"}}, {"type", "journal-article"}});
    CurlHealthTransport transport;
    const HealthRequest request{fake.endpoints().crossref + "/works/10.5555/a.1", serviceHeaders("1.0"),
                                HealthService::crossref};
    for (auto _ : state) {
        HealthResponse response = transport.send(request, {});
        benchmark::DoNotOptimize(response.body.data());
    }
}
BENCHMARK(BM_LoopbackRequest)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
