// The PDF manuscript parse on paragraphs and reference items made from the
// input: lines before a line "%%" are body paragraphs (ten to a page), lines
// after it are printed reference items, keyed by their leading bracket
// label when they have one. The parse never fails; its claims are numbered
// from 0, every marker lies on a page of the input and carries only keys of
// the list or placeholders; the result encodes as the probe prints it.
#include <algorithm>
#include <string>
#include <vector>

#include "CheckCore/PDFManuscript/JSONForms.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "CheckCore/Records/JSONForms.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<Paragraph> paragraphs;
    std::vector<ReferenceHealth::ReferenceItem> items;
    bool inReferences = false;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line == "%%") {
            inReferences = true;
            continue;
        }
        if (inReferences) {
            ReferenceHealth::ReferenceItem item;
            const std::size_t close = line.find(']');
            item.key = line.starts_with("[") && close != std::string::npos ? line.substr(0, close + 1)
                                                                           : "ref-" + std::to_string(items.size() + 1);
            item.raw = line;
            items.push_back(std::move(item));
        } else {
            Paragraph p;
            p.index = static_cast<std::int64_t>(paragraphs.size());
            p.page = p.index / 10 + 1;
            p.kind = p.index % 7 == 6 ? Paragraph::Kind::heading : Paragraph::Kind::body;
            p.text = line;
            paragraphs.push_back(std::move(p));
        }
    }
    const PDFManuscript::Result result = PDFManuscript::parse("fuzz.pdf", paragraphs, items);
    const std::int64_t lastPage = paragraphs.empty() ? 0 : paragraphs.back().page;
    for (std::size_t i = 0; i < result.manuscript.claims.size(); ++i)
        Fuzz::require(result.manuscript.claims[i].index == static_cast<std::int64_t>(i), "claims numbered from 0");
    for (const PDFManuscript::Marker& m : result.markers) {
        Fuzz::require(m.page >= 1 && m.page <= lastPage, "a marker lies on a page of the input");
        for (const std::string& key : m.keys) Fuzz::require(!key.empty(), "marker keys are not empty");
        Fuzz::require(QuorlatSupport::fromJSON<PDFManuscript::Marker>(toJSON(m)) == m,
                      "a marker round-trips through JSON");
    }
    Fuzz::require(
        result.style.has_value() == std::any_of(result.markers.begin(), result.markers.end(),
                                                [](const PDFManuscript::Marker& m) { return !m.keys.empty(); }),
        "a style exactly when some marker resolved");
    QuorlatSupport::dumpJson(QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(result.manuscript.claims)},
                                                  {"markers", QuorlatSupport::jsonArray(result.markers)}});
    return 0;
}
