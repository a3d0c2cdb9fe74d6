#pragma once
// How crash reports and usage signals leave the machine: one HTTP POST per
// report. An interface, so that tests put a fake in its place; the
// application's transport is curlReportTransport().

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace QuorlatCheck {

struct ReportRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
};

class ReportTransport {
public:
    virtual ~ReportTransport() = default;
    // Sends the request; the answer's HTTP status, or nothing when no answer
    // came (no network, refused address, time-out, stopped). Blocking.
    virtual std::optional<int> post(const ReportRequest& request, std::stop_token stop) = 0;
};

// libcurl: https only (plain http to this machine), 30 s without progress
// ends a transfer, the answer's body is read up to 64 KB and dropped.
std::shared_ptr<ReportTransport> curlReportTransport();

}  // namespace QuorlatCheck
