#include "CheckCore/Family/FamilyPaperText.h"

#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Family/FamilyFormatError.h"
#include "CheckCore/Family/JSONForms.h"
#include "CheckCore/Records/JSONForms.h"

namespace CheckCore {

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

FamilyPaperText::Block FamilyPaperText::Block::make(std::optional<std::string> id, std::string kind, std::string text,
                                                    const std::vector<std::int64_t>& pages, std::int64_t readingOrder,
                                                    std::vector<std::string> sectionPath,
                                                    std::optional<std::int64_t> headingLevel,
                                                    std::optional<bool> verbatim) {
    Block block;
    block.id = std::move(id);
    block.kind = std::move(kind);
    block.text = std::move(text);
    for (std::int64_t page : pages) block.quads.push_back({page});
    block.readingOrder = readingOrder;
    block.sectionPath = std::move(sectionPath);
    block.headingLevel = headingLevel;
    block.verbatim = verbatim;
    return block;
}

bool FamilyPaperText::Block::operator==(const Block& other) const {
    return id == other.id && kind == other.kind && text == other.text && quads == other.quads &&
           readingOrder == other.readingOrder && sectionPath == other.sectionPath &&
           headingLevel == other.headingLevel && verbatim == other.verbatim;
}

Json toJSON(const FamilyPaperText::Block& record) {
    Json out = Json::object();
    QuorlatSupport::putOptional(out, "id", record.id);
    out["kind"] = record.kind;
    out["text"] = record.text;
    Json list = Json::array();
    for (const FamilyPaperText::Block::Quad& q : record.quads) list.push_back(Json{{"page", q.page}});
    out["quads"] = std::move(list);
    out["readingOrder"] = record.readingOrder;
    out["sectionPath"] = record.sectionPath;
    QuorlatSupport::putOptional(out, "headingLevel", record.headingLevel);
    QuorlatSupport::putOptional(out, "verbatim", record.verbatim);
    return out;
}

FamilyPaperText::Block fromJSON(const Json& json, QuorlatSupport::As<FamilyPaperText::Block>) {
    const JsonReader r(json, "block");
    FamilyPaperText::Block block;
    block.id = r.optionalString("id");
    block.kind = r.string("kind");
    block.text = r.string("text");
    block.quads = r.list<FamilyPaperText::Block::Quad>(
        "quads", [](const Json& q) { return FamilyPaperText::Block::Quad{JsonReader(q, "quad").integer("page")}; });
    block.readingOrder = r.integer("readingOrder");
    block.sectionPath = r.strings("sectionPath");
    block.headingLevel = r.optionalInteger("headingLevel");
    block.verbatim = r.optionalBoolean("verbatim");
    if (block.quads.empty()) throw JsonError(JsonFailure::dataCorrupted, r.where("quads") + ": A block on no page");
    return block;
}

FamilyPaperText::FamilyPaperText(FamilyRef ref, std::optional<std::string> doi, std::optional<std::string> title,
                                 std::string contentSha1, std::optional<std::int64_t> pageCount,
                                 FamilyDate::Date updatedAt, std::optional<std::string> link, std::vector<Block> blocks)
    : ref(std::move(ref)),
      doi(std::move(doi)),
      title(std::move(title)),
      contentSha1(std::move(contentSha1)),
      pageCount(pageCount),
      updatedAt(FamilyDate::truncated(updatedAt)),
      link(std::move(link)),
      blocks(std::move(blocks)) {}

bool FamilyPaperText::operator==(const FamilyPaperText& other) const {
    return ref == other.ref && doi == other.doi && title == other.title && contentSha1 == other.contentSha1 &&
           pageCount == other.pageCount && updatedAt == other.updatedAt && link == other.link && blocks == other.blocks;
}

Json toJSON(const FamilyPaperText& record) {
    Json out = Json::object();
    out["version"] = FamilyPaperText::version;
    out["schemaVersion"] = FamilyPaperText::schemaVersion;
    out["ref"] = toJSON(record.ref);
    QuorlatSupport::putOptional(out, "doi", record.doi);
    QuorlatSupport::putOptional(out, "title", record.title);
    out["contentSha1"] = record.contentSha1;
    QuorlatSupport::putOptional(out, "pageCount", record.pageCount);
    out["updatedAt"] = FamilyDate::encode(record.updatedAt);
    QuorlatSupport::putOptional(out, "link", record.link);
    out["blocks"] = QuorlatSupport::jsonArray(record.blocks);
    return out;
}

std::string FamilyPaperText::encoded() const { return FamilyExchange::encode(toJSON(*this)); }

FamilyPaperText fromJSON(const Json& json, QuorlatSupport::As<FamilyPaperText>) {
    FamilyFormatError::check(json, FamilyPaperText::version);
    const JsonReader r(json, "paperText");
    const std::int64_t shape = r.integer("schemaVersion");
    if (shape != FamilyPaperText::schemaVersion)
        throw JsonError(JsonFailure::dataCorrupted,
                        r.where("schemaVersion") + ": Blocks of shape " + std::to_string(shape));
    FamilyRef ref = QuorlatSupport::fromJSON<FamilyRef>(r.require("ref"));
    auto doi = r.optionalString("doi");
    auto title = r.optionalString("title");
    std::string sha1 = r.string("contentSha1");
    if (!FamilyExchange::isSHA1(sha1))
        throw JsonError(JsonFailure::dataCorrupted, r.where("contentSha1") + ": Not a SHA-1");
    auto pageCount = r.optionalInteger("pageCount");
    const FamilyDate::Date updatedAt = FamilyDate::decode(r.require("updatedAt"), r.where("updatedAt"));
    auto link = r.optionalString("link");
    std::vector<FamilyPaperText::Block> blocks =
        r.list<FamilyPaperText::Block>("blocks", QuorlatSupport::fromJSON<FamilyPaperText::Block>);
    return FamilyPaperText(std::move(ref), std::move(doi), std::move(title), std::move(sha1), pageCount, updatedAt,
                           std::move(link), std::move(blocks));
}

FamilyPaperText FamilyPaperText::decoded(std::string_view bytes) {
    return QuorlatSupport::fromJSON<FamilyPaperText>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
