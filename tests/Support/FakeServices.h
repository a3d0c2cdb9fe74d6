/*
 * Runs a cpp-httplib server on a free loopback port with its own listening thread, and passes
 * every GET to one handler that logs the request and then picks a reply in a fixed order: the
 * first queued scripted reply whose prefix matches (used up), else the first standing reply that
 * matches (kept), else the fake's own answer built from its in-memory works. The logs, the queues
 * and the work maps share one mutex, and a stall waits outside it, so other requests are answered
 * while one is held back. DOI keys are stored and looked up in ASCII lower case.
 */
#pragma once
// A loopback fake of the three bibliographic services of the health run
// (the registry's REST API, the works index's API and the DOI resolver's
// handle API) on 127.0.0.1, for tests of the clients, the transport and the
// health run. It serves the works of tests/fixtures/health (and any added
// by a test) in the services' own answer forms, lets a test script the
// next answers of a service (status, headers, body, a stall) or all of
// them from some point on, and logs
// every request it receives.
//
//   FakeServices fake;
//   ServiceEndpoints endpoints = fake.endpoints();
//   fake.script("/crossref", FakeServices::reply(429, "", {{"Retry-After", "3"}}));
//   ... send requests ...
//   fake.requests()  // method, path, raw target and headers of each
//
// Paths: /crossref/works/{doi}, /crossref/works?filter=doi:A,doi:B,
// /crossref/works?query.bibliographic=Q, /openalex/works?filter=doi:A|B,
// /openalex/works/{id}, /openalex/autocomplete/works?q=Q,
// /doi/api/handles/{doi}?type=URL.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ReferenceHealth/Online/HealthServices.h"

namespace ReferenceHealthTest {

class FakeServices {
public:
    using Json = nlohmann::json;

    // A reply as the handler sends it; the field order matters, because the private json() helper
    // and serve() build these by aggregate initialisation.
    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string contentType = "application/json";
        // Headers and body are held back this long (a stalled server).
        std::chrono::milliseconds stall{0};
    };

    // The body defaults to "{}", so a bare reply(500) still carries valid JSON; the content type
    // stays application/json even for an empty body such as the one in the 429 example.
    static Reply reply(int status, std::string body = "{}",
                       std::vector<std::pair<std::string, std::string>> headers = {}) {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.headers = std::move(headers);
        return r;
    }
    // A 200 reply with a "{}" body held back for `stall`; the wait ends early once the fake is
    // being destroyed.
    static Reply stalled(std::chrono::milliseconds stall) {
        Reply r = reply(200);
        r.stall = stall;
        return r;
    }

    // One entry per received request, logged before a reply is chosen, so requests that get
    // scripted or stalled replies appear here too.
    struct Logged {
        std::string method;
        std::string path;                            // decoded
        std::string target;                          // as sent, query included
        std::map<std::string, std::string> headers;  // lower-case names
    };

    // Serves the fixtures of tests/fixtures/health.
    FakeServices() : FakeServices(true) {}
    // With withFixtures false, every map starts empty and only works that a test adds are served.
    // The constructor waits for is_running(), so a request sent right after construction reaches a
    // listening server.
    explicit FakeServices(bool withFixtures) {
        if (withFixtures) loadFixtures();
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stopping_ is set before stop(), so a handler that is stalling stops waiting instead of
    // keeping the server thread busy. The join comes before the members are destroyed, because the
    // handler captures this.
    ~FakeServices() {
        stopping_ = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    // Copying is deleted because the server's handler and the listening thread hold this object's
    // address.
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // All three services share one server and differ only by path prefix; these prefixes are the
    // ones serve() routes on.
    ReferenceHealth::ServiceEndpoints endpoints() const {
        ReferenceHealth::ServiceEndpoints e;
        e.crossref = root() + "/crossref";
        e.openAlex = root() + "/openalex";
        e.doiResolver = root() + "/doi";
        return e;
    }

    // The next request whose path begins with `prefix` gets `reply`
    // instead of the service's own answer; replies queue in order.
    void script(std::string prefix, Reply reply) {
        // A queued reply whose prefix never matches stays queued, and later matching replies wait
        // behind it only if they share its prefix.
        std::lock_guard lock(mutex_);
        scripted_.emplace_back(std::move(prefix), std::move(reply));
    }

    // Every request whose path begins with `prefix` and that no scripted
    // reply takes gets `reply` from now on.
    void answerEvery(std::string prefix, Reply reply) {
        // Standing replies are never removed, and the earliest added one that matches wins, so a
        // later answerEvery for the same prefix never takes effect.
        std::lock_guard lock(mutex_);
        standing_.emplace_back(std::move(prefix), std::move(reply));
    }

    void addCrossrefWork(const Json& message) {
        std::lock_guard lock(mutex_);
        // The work is keyed by its lower-cased DOI and replaces any work under that key; a message
        // without a string DOI is stored under "".
        crossref_[lower(textOf(message, "DOI"))] = message;
    }
    void addCrossrefAlias(const std::string& alias, const std::string& primary) {
        std::lock_guard lock(mutex_);
        // The alias is followed once, only for /crossref/works/{doi}, and before the work lookup;
        // the batch filter does not consult aliases.
        aliases_[lower(alias)] = lower(primary);
    }
    void addOpenAlexWork(const Json& work) {
        std::lock_guard lock(mutex_);
        // No deduplication: a work added twice is returned twice by the DOI filter.
        openAlex_.push_back(work);
    }
    void setHandle(const std::string& doi, int status, const Json& body) {
        std::lock_guard lock(mutex_);
        // This replaces any fixture handle for the same DOI.
        handles_[lower(doi)] = {status, body};
    }

    std::vector<Logged> requests() const {
        std::lock_guard lock(mutex_);
        // A copy, so a caller can inspect it while the server keeps logging.
        return log_;
    }
    // Matches the decoded path, and counts every request, whichever source answered it.
    std::size_t count(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(log_.begin(), log_.end(), [&](const Logged& l) { return l.path.rfind(prefix, 0) == 0; }));
    }

    // Json::parse throws when the file is missing or malformed.
    static Json fixture(const std::string& name) {
        std::ifstream in(std::string(QUORLAT_SOURCE_DIR) + "/tests/fixtures/health/" + name);
        return Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    // The registry's answer forms around its messages.
    static Json crossrefWorkAnswer(const Json& message) {
        return {{"status", "ok"}, {"message-type", "work"}, {"message-version", "1.0.0"}, {"message", message}};
    }
    static Json crossrefListAnswer(const Json& items) {
        // total-results and items-per-page both equal the number of items returned, so both
        // already reflect the rows limit applied in serve().
        return {{"status", "ok"},
                {"message-type", "work-list"},
                {"message-version", "1.0.0"},
                {"message",
                 {{"facets", Json::object()},
                  {"total-results", items.size()},
                  {"items", items},
                  {"items-per-page", items.size()},
                  {"query", {{"start-index", 0}, {"search-terms", nullptr}}}}}};
    }
    static Json openAlexListAnswer(const Json& results) {
        // The count follows the results; the other meta values are fixed.
        return {{"meta", {{"count", results.size()}, {"db_response_time_ms", 12}, {"page", 1}, {"per_page", 25}}},
                {"results", results},
                {"group_by", Json::array()}};
    }

private:
    // Only ASCII letters are folded; other bytes pass unchanged.
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    // Empty pieces are kept: "" gives one empty piece, and "a,,b" gives "a", "", "b".
    static std::vector<std::string> split(const std::string& text, char separator) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (true) {
            std::size_t at = text.find(separator, start);
            out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) return out;
            start = at + 1;
        }
    }
    static bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
    // A member that is text, else "".
    static std::string textOf(const Json& object, const char* key) {
        if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
        return object[key].get<std::string>();
    }
    static std::string openAlexDOI(const Json& work) {
        const Json* doi = work.contains("doi") && work["doi"].is_string() ? &work["doi"] : nullptr;
        if (!doi) return {};
        std::string d = lower(doi->get<std::string>());
        const std::string resolver = "https://doi.org/";
        return startsWith(d, resolver) ? d.substr(resolver.size()) : d;
    }
    // Words of a title that a query's words must all appear among.
    static bool titleMatches(const Json& title, const std::string& query) {
        std::string t = lower(title.is_string() ? title.get<std::string>() : std::string());
        for (const std::string& word : split(lower(query), ' '))
            if (!word.empty() && t.find(word) == std::string::npos) return false;
        return true;
    }

    // Alias and handle keys from the files are stored as written, so they are found only if the
    // files give them in lower case.
    void loadFixtures() {
        // Each parsed file is kept in a local: items() does not keep it alive.
        const Json works = fixture("crossref-works.json");
        for (const Json& m : works) crossref_[lower(textOf(m, "DOI"))] = m;
        const Json aliases = fixture("crossref-aliases.json");
        for (const auto& [alias, primary] : aliases.items()) aliases_[alias] = primary.get<std::string>();
        const Json indexWorks = fixture("openalex-works.json");
        for (const Json& w : indexWorks) openAlex_.push_back(w);
        const Json handles = fixture("handles.json");
        // get<int>() throws when an entry lacks a numeric status.
        for (const auto& [doi, answer] : handles.items()) handles_[doi] = {answer["status"].get<int>(), answer["body"]};
    }

    // Logging and the choice of reply happen under the lock; the stall and the writing of the
    // response happen after it is released.
    void answer(const httplib::Request& req, httplib::Response& res) {
        std::optional<Reply> reply;
        {
            std::lock_guard lock(mutex_);
            Logged entry{req.method, req.path, req.target, {}};
            for (const auto& [name, value] : req.headers) entry.headers[lower(name)] = value;
            log_.push_back(std::move(entry));
            for (auto it = scripted_.begin(); it != scripted_.end(); ++it)
                if (startsWith(req.path, it->first)) {
                    // The reply is moved out before erase, so the iterator is not used after it is
                    // invalidated.
                    reply = std::move(it->second);
                    scripted_.erase(it);
                    break;
                }
            if (!reply)
                for (const auto& [prefix, standing] : standing_)
                    if (startsWith(req.path, prefix)) {
                        reply = standing;
                        break;
                    }
            // serve() reads the maps, so it runs while the lock is still held.
            if (!reply) reply = serve(req);
        }
        const auto until = std::chrono::steady_clock::now() + reply->stall;
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = reply->status;
        for (const auto& [name, value] : reply->headers) res.set_header(name.c_str(), value);
        res.set_content(reply->body, reply->contentType.c_str());
    }

    static Reply json(int status, const Json& body) { return Reply{status, {}, body.dump(), "application/json", {}}; }

    // The services' own answers (called with the mutex held).
    Reply serve(const httplib::Request& req) {
        const std::string& path = req.path;
        if (startsWith(path, "/crossref/works/")) {
            // The DOI comes from the decoded path and is lowered, so "/crossref/works/10.1/ABC"
            // finds a work stored under "10.1/abc".
            std::string doi = lower(path.substr(std::string("/crossref/works/").size()));
            if (auto alias = aliases_.find(doi); alias != aliases_.end()) doi = alias->second;
            auto found = crossref_.find(doi);
            if (found == crossref_.end()) return Reply{404, {}, "Resource not found.", "text/plain", {}};
            return json(200, crossrefWorkAnswer(found->second));
        }
        if (path == "/crossref/works") {
            Json items = Json::array();
            // rows defaults to 20, and later loops drop items from the end until at most rows
            // remain; a non-numeric rows makes std::stoul throw.
            const std::size_t rows = req.has_param("rows") ? std::stoul(req.get_param_value("rows")) : 20;
            if (req.has_param("filter")) {
                // Each comma-separated part must start with "doi:", otherwise the request gets a
                // 400. Unknown DOIs are skipped, and repeated ones are returned once per mention,
                // in query order.
                for (const std::string& part : split(req.get_param_value("filter"), ',')) {
                    if (!startsWith(part, "doi:")) return Reply{400, {}, "bad filter", "text/plain", {}};
                    if (auto found = crossref_.find(lower(part.substr(4))); found != crossref_.end())
                        items.push_back(found->second);
                }
            } else if (req.has_param("query.bibliographic")) {
                // The map iterates in lower-cased DOI order, so matches come sorted by DOI, and
                // only each work's first title is tested.
                for (const auto& [doi, message] : crossref_) {
                    const Json& titles = message.contains("title") ? message["title"] : Json();
                    if (titles.is_array() && !titles.empty() &&
                        titleMatches(titles.front(), req.get_param_value("query.bibliographic")))
                        items.push_back(message);
                }
            }
            while (items.size() > rows) items.erase(items.end() - 1);
            return json(200, crossrefListAnswer(items));
        }
        if (path == "/openalex/works") {
            // A missing filter reads as "", which fails the prefix test and gets a 400.
            std::string filter = req.get_param_value("filter");
            if (!startsWith(filter, "doi:")) return json(400, {{"error", "Invalid query parameters error."}});
            Json results = Json::array();
            // Results follow the order of the '|'-separated DOIs; empty pieces are skipped, and
            // every stored work with that DOI is included.
            for (const std::string& doi : split(filter.substr(4), '|'))
                for (const Json& work : openAlex_)
                    if (!doi.empty() && openAlexDOI(work) == lower(doi)) results.push_back(work);
            return json(200, openAlexListAnswer(results));
        }
        if (startsWith(path, "/openalex/works/")) {
            const std::string id = path.substr(std::string("/openalex/works/").size());
            for (const Json& work : openAlex_) {
                std::string full = textOf(work, "id");
                if (full == id || full == "https://openalex.org/" + id) return json(200, work);
            }
            return json(404, {{"error", "404 Not Found"}, {"message", "The requested URL was not found."}});
        }
        if (path == "/openalex/autocomplete/works") {
            Json results = Json::array();
            for (const Json& work : openAlex_) {
                if (!work.contains("title") || !titleMatches(work["title"], req.get_param_value("q"))) continue;
                // Apart from id, display_name and external_id, which come from the work, every
                // field of a suggestion is fixed.
                results.push_back({{"id", textOf(work, "id")},
                                   {"short_id", "works/" + textOf(work, "id")},
                                   {"display_name", work["title"]},
                                   {"hint", "Example hint"},
                                   {"cited_by_count", 3},
                                   {"entity_type", "work"},
                                   {"external_id", work.contains("doi") ? work["doi"] : Json()}});
            }
            return json(
                200, {{"meta", {{"count", results.size()}, {"db_response_time_ms", 5}, {"page", 1}, {"per_page", 10}}},
                      {"results", results}});
        }
        if (startsWith(path, "/doi/api/handles/")) {
            // A DOI without a stored handle gets a 404 carrying responseCode 100 and the lowered
            // DOI.
            const std::string doi = lower(path.substr(std::string("/doi/api/handles/").size()));
            if (auto found = handles_.find(doi); found != handles_.end())
                return json(found->second.first, found->second.second);
            return json(404, {{"responseCode", 100}, {"handle", doi}});
        }
        // Any other path gets a plain-text 404.
        return Reply{404, {}, "no such path", "text/plain", {}};
    }

    httplib::Server server_;
    // The port chosen by bind_to_any_port in the constructor; root() builds every URL from it.
    int port_ = -1;
    std::thread thread_;
    // The stall loop reads this without the mutex, hence atomic.
    std::atomic<bool> stopping_{false};
    // Guards every member below, and serve() runs only while it is held.
    mutable std::mutex mutex_;
    // Queue of scripted replies with their path prefixes, searched front to back.
    std::deque<std::pair<std::string, Reply>> scripted_;
    std::vector<std::pair<std::string, Reply>> standing_;
    std::vector<Logged> log_;
    std::map<std::string, Json> crossref_;
    std::map<std::string, std::string> aliases_;
    std::vector<Json> openAlex_;
    // The HTTP status and JSON body served for each lower-cased DOI.
    std::map<std::string, std::pair<int, Json>> handles_;
};

}  // namespace ReferenceHealthTest
