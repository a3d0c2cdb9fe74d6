#pragma once
// What the application needs of a usage-analytics client: a configuration
// made from the application identifier, with a prefix for signal names and a
// disabled flag that takes effect on the running client, and the sending of
// a named signal with text parameters.

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace QuorlatCheck {

struct AnalyticsConfiguration {
    explicit AnalyticsConfiguration(std::string appID) : appID(std::move(appID)) {}
    const std::string appID;
    std::string defaultSignalPrefix;  // set before the client starts
    // While true the running client drops every signal.
    std::atomic<bool> analyticsDisabled = false;
};

class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    // Starts the client with a configuration it keeps for good.
    virtual void initialize(std::shared_ptr<AnalyticsConfiguration> configuration) = 0;
    // Sends one signal (its name gets the configuration's prefix); dropped
    // before initialize() and while analytics are disabled. Returns at once.
    virtual void send(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;
};

}  // namespace QuorlatCheck
