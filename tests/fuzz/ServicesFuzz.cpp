// The readers of the bibliographic services' answers on one body: the
// registry's list and single-work answers, the works index's list, work and
// autocomplete answers, and the DOI resolver's handle answer; the first line
// also serves as a "retry-after" and a rate-limit header value.
// Service bodies are untrusted: nothing may throw, every record must keep a
// normalised DOI (or index identifier), hold only text without control
// characters, and survive its own JSON form unchanged.
#include "FuzzTarget.h"

#include <cmath>

#include "QuorlatSupport/JsonForm.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Model/JSONForms.h"
#include "ReferenceHealth/Online/Crossref.h"
#include "ReferenceHealth/Online/DOIResolver.h"
#include "ReferenceHealth/Online/OpenAlex.h"
#include "ReferenceHealth/Online/PercentEncoding.h"
#include "ReferenceHealth/Online/RequestGate.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace {

using namespace ReferenceHealth;

constexpr std::size_t maxInputBytes = 64 * 1024;

bool plain(const std::string& text) {
    if (!QuorlatSupport::isValidUTF8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return false;
    }
    return true;
}

void checkText(const std::optional<std::string>& text, const char* what) {
    if (text) Fuzz::require(plain(*text), what);
}

void checkRecord(const WorkRecord& r) {
    if (r.source == RecordSource::crossref) Fuzz::require(r.doi.has_value(), "a registry record has a DOI");
    if (r.source == RecordSource::openAlex)
        Fuzz::require(r.openAlexID.has_value(), "an index record has an identifier");
    if (r.doi) Fuzz::require(ReferenceText::normalizeDOI(*r.doi) == r.doi, "record DOIs are normalised");
    checkText(r.title, "titles are plain text");
    checkText(r.subtitle, "subtitles are plain text");
    checkText(r.journal, "journals are plain text");
    for (const auto& a : r.authors) checkText(a, "authors are plain text");
    for (const auto& n : r.notices) {
        checkText(n.label, "notice labels are plain text");
        if (n.noticeDOI)
            Fuzz::require(ReferenceText::normalizeDOI(*n.noticeDOI) == n.noticeDOI, "notice DOIs are normalised");
    }
    const std::string json = QuorlatSupport::dumpJson(toJSON(r));
    Fuzz::require(QuorlatSupport::fromJSON<WorkRecord>(QuorlatSupport::parseJson(json)) == r,
                  "a record survives its JSON form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes) return -1;
    const std::string body(reinterpret_cast<const char*>(data), size);

    if (auto list = Crossref::list(body))
        for (const auto& r : *list) checkRecord(r);
    if (auto r = Crossref::work(body)) checkRecord(*r);
    if (auto list = OpenAlex::list(body))
        for (const auto& r : *list) checkRecord(r);
    if (auto r = OpenAlex::work(body)) checkRecord(*r);
    if (auto list = OpenAlex::suggestions(body)) {
        for (const auto& s : *list) {
            Fuzz::require(plain(s.title) && plain(s.id), "suggestions are plain text");
            if (s.doi) Fuzz::require(ReferenceText::normalizeDOI(*s.doi) == s.doi, "suggestion DOIs are normalised");
        }
    }
    DOIResolver::handleAnswer(HealthResponse(200, {}, body));

    // The first line as header values.
    const std::string line = body.substr(0, body.find('\n'));
    HealthResponse headers(429, {{"Retry-After", line}, {"X-Rate-Limit-Limit", line}}, "");
    if (auto wait = RequestGate::retryAfter(headers, HealthTime{}))
        Fuzz::require(std::isfinite(*wait) && *wait >= 0, "waits are finite and not negative");
    if (auto n = headers.number("x-rate-limit-limit")) Fuzz::require(std::isfinite(*n), "header numbers are finite");
    // Addresses from any text and DOI.
    Crossref::searchURL(body, 5);
    OpenAlex::autocompleteURL(body, 5, line);
    const std::string path = pathEncodedDOI(line);
    for (const auto& piece : {std::string("/./"), std::string("/../")})
        Fuzz::require(("/" + path + "/").find(piece) == std::string::npos, "no dot segment in a DOI path");
    return 0;
}
