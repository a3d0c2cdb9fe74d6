// The health bridge's one online step: a fresh checker for each check.

#include <mutex>

#include "CheckCore/Session/HealthBridge.h"
#include "ReferenceHealth/Online/CurlHealthTransport.h"
#include "ReferenceHealth/Online/HealthClock.h"

namespace CheckCore {

namespace {

// The system transport, made once and shared by every check that names none.
std::shared_ptr<ReferenceHealth::HealthTransport> systemTransport() {
    static std::once_flag once;
    static std::shared_ptr<ReferenceHealth::HealthTransport> transport;
    std::call_once(once, [] {
        ReferenceHealth::CurlHealthTransport::Options options;
        options.timeout = 20.0;
        transport = std::make_shared<ReferenceHealth::CurlHealthTransport>(options);
    });
    return transport;
}

}  // namespace

ReferenceHealth::HealthReport HealthBridge::check(const ReferenceHealth::HealthInput& input,
                                                  const HealthOptions& options,
                                                  const ReferenceHealth::ReferenceHealthChecker::Progress& progress,
                                                  std::stop_token stop) {
    const std::function<bool()> allowed = options.networkAllowed;
    auto permission = [allowed] { return allowed && allowed(); };
    // The transport is only made when the run may go online.
    std::shared_ptr<ReferenceHealth::HealthTransport> transport = options.transport;
    if (!transport && permission()) transport = systemTransport();
    ReferenceHealth::ReferenceHealthChecker checker(options.settings, transport, options.cache, permission,
                                                    ReferenceHealth::cancellableSleep, ReferenceHealth::systemNow);
    return checker.check(input, progress, std::move(stop));
}

}  // namespace CheckCore
