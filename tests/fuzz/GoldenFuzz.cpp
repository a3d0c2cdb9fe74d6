// The golden folder's files from untrusted bytes: the input is both
// "cases.json" and "expected.json" of a folder with one paper, and the
// folder is verified. A file that does not decode is a reported failure
// (QuorlatSupport::FailureBase), never a crash; stored expectations that decode
// and encode read back equal and compare with themselves without a line.
#include <cmath>

#include "CheckCore/Golden/Golden.h"
#include "CheckCore/Golden/JSONForms.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;

constexpr std::string_view paper = R"({"source": "fuzz", "license": "CC0-1.0", "text": {"source": "given",
  "pageCount": 1, "paragraphs": [{"index": 0, "page": 1, "kind": "body",
  "text": "Split nitrogen fertilisation increased maize grain yield by 12% in 48 plots."},
  {"index": 1, "page": 1, "kind": "body", "text": "Warming may reduce seed germination in alpine grasses."}]}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes) return 0;
    using CheckCore::Golden;
    const std::filesystem::path expected = Fuzz::inputFile(data, size, "expected.json");
    const std::filesystem::path folder = expected.parent_path();
    Fuzz::writeFile(folder / "cases.json", std::string_view(reinterpret_cast<const char*>(data), size));
    std::filesystem::create_directories(folder / "papers");
    Fuzz::writeFile(folder / "papers" / "fert.json", paper);

    try {
        const Golden::Expected stored = Golden::readExpected(expected);
        std::string encoded;
        try {
            encoded = Golden::encode(stored);
        } catch (const QuorlatSupport::JsonError&) {
            return 0;  // a number too large for a double reads as an infinity and is not written
        }
        const Golden::Expected back = QuorlatSupport::fromJSON<Golden::Expected>(QuorlatSupport::parseJson(encoded));
        Fuzz::require(back.cases == stored.cases && back.manuscripts == stored.manuscripts &&
                          back.prompt == stored.prompt && back.rulesVersion == stored.rulesVersion,
                      "written expectations read back equal");
        Fuzz::require(Golden::compare(stored, stored).empty(), "expectations match themselves");
    } catch (const QuorlatSupport::FailureBase&) {
    }

    try {
        (void)Golden::verify(folder);
    } catch (const QuorlatSupport::FailureBase&) {
    }
    return 0;
}
