/*
 * Builds and parses the links and paths through which requests and texts are exchanged with the
 * family editions, and reads exchange files from inside a folder. A fixed table lists the editions
 * with their URL schemes. A small splitter takes URLs apart into scheme, hierarchy, raw query
 * items and fragment. textReady reads a request id and an optional edition from a text-ready link,
 * and passageLink rewrites a link's page and block items. readInside opens a relative file and
 * confirms through the opened descriptor that it is a regular file inside the folder and within a
 * size limit before returning its bytes.
 */
#include "CheckCore/Family/FamilyExchange.h"

#include "CheckCore/Family/JSONForms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

#include "CheckCore/Text/FilePaths.h"
#include "CheckCore/Trail/FamilyText.h"
#include "QuorlatSupport/PercentEncoding.h"

namespace CheckCore {

namespace fs = std::filesystem;

const FamilyExchange::Edition& FamilyExchange::ferrowin() { return editions()[0]; }
const FamilyExchange::Edition& FamilyExchange::halvick() { return editions()[1]; }
const FamilyExchange::Edition& FamilyExchange::lumsey() { return editions()[2]; }

const std::vector<FamilyExchange::Edition>& FamilyExchange::editions() {
    // The three accessors above index this table by position, so its order must stay as it is.
    static const std::vector<Edition> table{
        {"ferrowin", "quorlat-ferrowin"},
        {"halvick", "quorlat-halvick"},
        {"lumsey", "quorlat-lumsey"},
    };
    return table;
}

std::optional<FamilyExchange::Edition> FamilyExchange::edition(std::string_view name) {
    // Exact, case-sensitive match on the edition name.
    for (const Edition& e : editions())
        if (e.name == name) return e;
    return std::nullopt;
}

bool FamilyExchange::isRequestID(std::string_view text) noexcept {
    // One to 64 characters, none of them flagged by FamilyText::hasNonIDCharacter.
    return !text.empty() && text.size() <= 64 && !FamilyText::hasNonIDCharacter(text);
}

bool FamilyExchange::isSHA1(std::string_view text) noexcept {
    // Upper-case hex digits fail.
    if (text.size() != 40) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string FamilyExchange::requestPath(std::string_view id) {
    // The id is inserted as given, without encoding.
    return std::string(requestsFolder) + "/" + std::string(id) + ".json";
}
std::string FamilyExchange::textFolder(std::string_view edition) { return "text/" + std::string(edition); }
std::string FamilyExchange::answerPath(std::string_view edition, std::string_view request) {
    return textFolder(edition) + "/answers/" + std::string(request) + ".json";
}

std::optional<std::string> FamilyExchange::checkTextURL(const Edition& edition, std::string_view request) {
    // The request goes into the URL unencoded, so only ids passing isRequestID are accepted.
    if (!isRequestID(request)) return std::nullopt;
    return edition.scheme + "://check-text?request=" + std::string(request);
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

using QuorlatSupport::percentDecoded;
using QuorlatSupport::percentEncoded;

// The parts of a URL text: scheme, the rest up to the query, the query
// (without "?", absent when there is none) and the fragment (with "#").
struct URLParts {
    std::string scheme;
    std::string hierarchy;  // everything between "scheme:" and "?"
    std::optional<std::string> query;
    std::string fragment;
};

std::optional<URLParts> splitURL(std::string_view text) {
    URLParts parts;
    const auto colon = text.find(':');
    // A missing colon or an empty scheme means the text is not a URL.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    // Any space, control byte or DEL anywhere in the text rejects it.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    parts.scheme = std::string(scheme);
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut off before the query, so "x:a?b#c?d" gives hierarchy "a", query "b" and
    // fragment "#c?d".
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    parts.hierarchy = std::string(rest);
    return parts;
}

struct QueryItem {
    std::string rawName;
    std::optional<std::string> rawValue;  // absent: no "="
};

std::vector<QueryItem> queryItems(const std::optional<std::string>& query) {
    std::vector<QueryItem> items;
    if (!query) return items;
    std::size_t start = 0;
    // The <= lets empty pieces count: "a=1&&b" gives (a, 1), (empty, none), (b, none), and an
    // empty query gives one empty-named item.
    while (start <= query->size()) {
        auto amp = query->find('&', start);
        if (amp == std::string::npos) amp = query->size();
        const std::string piece = query->substr(start, amp - start);
        const auto eq = piece.find('=');
        if (eq == std::string::npos)
            items.push_back({piece, std::nullopt});
        else
            items.push_back({piece.substr(0, eq), piece.substr(eq + 1)});
        start = amp + 1;
    }
    return items;
}

// A name that fails to decode is compared in its raw form.
std::string decodedName(const QueryItem& item) { return percentDecoded(item.rawName).value_or(item.rawName); }

}  // namespace

std::optional<FamilyExchange::TextReady> FamilyExchange::textReady(std::string_view url) {
    const auto parts = splitURL(url);
    if (!parts || lower(parts->scheme) != checkScheme) return std::nullopt;
    // Only links with an authority count; the host is what lies before the first "/", after any
    // "user@" and before any ":port".
    if (parts->hierarchy.rfind("//", 0) != 0) return std::nullopt;
    std::string authority = parts->hierarchy.substr(2);
    authority = authority.substr(0, authority.find('/'));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    authority = authority.substr(0, authority.find(':'));
    if (lower(authority) != "text-ready" || !parts->query) return std::nullopt;
    const std::vector<QueryItem> items = queryItems(parts->query);
    TextReady ready;
    bool foundRequest = false;
    for (const QueryItem& item : items) {
        // Only the first "request" item decides: one without "=", undecodable or not a request id
        // rejects the whole link.
        if (decodedName(item) != "request") continue;
        if (!item.rawValue) return std::nullopt;
        const auto value = percentDecoded(*item.rawValue);
        if (!value || !isRequestID(*value)) return std::nullopt;
        ready.request = *value;
        foundRequest = true;
        break;
    }
    if (!foundRequest) return std::nullopt;
    for (const QueryItem& item : items) {
        // Only the first "edition" item is read; an empty or undecodable value leaves the edition
        // at its default.
        if (decodedName(item) != "edition") continue;
        if (item.rawValue)
            if (auto value = percentDecoded(*item.rawValue); value && !value->empty()) ready.edition = *value;
        break;
    }
    return ready;
}

std::optional<std::string> FamilyExchange::passageLink(std::string_view link, std::int64_t page,
                                                       const std::optional<std::string>& block) {
    auto parts = splitURL(link);
    if (!parts) return std::nullopt;
    const std::string scheme = lower(parts->scheme);
    // Only https and the editions' own schemes are rewritten; any other link yields nullopt.
    const bool allowed = scheme == "https" || std::any_of(editions().begin(), editions().end(),
                                                          [&](const Edition& e) { return e.scheme == scheme; });
    if (!allowed) return std::nullopt;
    std::vector<QueryItem> items = queryItems(parts->query);
    // Pages below 1 are written as 1.
    const std::string pageText = std::to_string(std::max<std::int64_t>(page, 1));
    bool pageSet = false;
    std::vector<QueryItem> kept;
    // Every block item is dropped and the first page item gets the new value; later page items and
    // all other items keep their raw text and order.
    for (QueryItem& item : items) {
        const std::string name = decodedName(item);
        if (name == "block") continue;
        if (name == "page" && !pageSet) {
            item.rawValue = pageText;
            pageSet = true;
        }
        kept.push_back(item);
    }
    if (!pageSet) kept.push_back({"page", pageText});
    // The block text is percent-encoded; an empty block adds no item.
    if (block && !block->empty()) kept.push_back({"block", percentEncoded(*block)});
    std::string query;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) query += '&';
        query += kept[i].rawName;
        if (kept[i].rawValue) query += "=" + *kept[i].rawValue;
    }
    // The scheme keeps its original case, and the fragment goes back after the new query.
    return parts->scheme + ":" + parts->hierarchy + "?" + query + parts->fragment;
}

std::string familyExchangeBytes(const QuorlatSupport::Json& json) { return QuorlatSupport::dumpJson(json); }

FamilyExchange::Read FamilyExchange::readInside(const fs::path& folder, const fs::path& relative,
                                                std::uintmax_t maxBytes) {
    Read read;
    // Absolute and empty paths count as outside before anything is opened.
    if (relative.is_absolute() || relative.empty()) {
        read.outcome = Read::Outcome::outside;
        return read;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open((folder / relative).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return read;  // missing
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return read;
    // Directories, devices and FIFOs are reported as outside, not missing.
    if (!S_ISREG(st.st_mode)) {
        read.outcome = Read::Outcome::outside;
        return read;
    }
    // Where the opened file really lies, links resolved by the kernel: no
    // link swapped in between a check and the open can lead out.
    std::error_code ec;
    // /proc/self/fd exists on Linux; when the link cannot be read, the file counts as outside.
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    const auto base = FilePaths::resolved(folder);
    if (ec || !base || !FilePaths::isInside(opened, *base)) {
        read.outcome = Read::Outcome::outside;
        return read;
    }
    // The size from fstat rejects large files early; the loop checks again because the file may
    // grow while it is read.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        read.outcome = Read::Outcome::tooLarge;
        return read;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) continue;
            return read;  // missing
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            read.outcome = Read::Outcome::tooLarge;
            return read;
        }
    }
    read.outcome = Read::Outcome::ok;
    read.bytes = std::move(bytes);
    return read;
}

}  // namespace CheckCore
