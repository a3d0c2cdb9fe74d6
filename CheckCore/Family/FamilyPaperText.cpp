/*
 * Maps a paper's text, its blocks and their quads to and from JSON through field tables built with
 * recordFields. Writing a text adds "version" and "schemaVersion" after the table's fields.
 * Reading checks the version first, then the schema version, then fills a placeholder text from
 * the table. Reading a block also refuses a block with no quads. encoded and decoded wrap this
 * JSON as exchange bytes, and the constructor truncates updatedAt through FamilyDate::truncated.
 */
#include "CheckCore/Family/FamilyPaperText.h"

#include "CheckCore/Family/ExchangeFields.h"
#include "CheckCore/Family/FamilyFormatError.h"
#include "CheckCore/Family/JSONForms.h"
#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

using QuorlatSupport::field;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

namespace {

// A nested record's failure reads as the nested record threw it.
constexpr auto asIs = QuorlatSupport::NestedErrors::asIs;
using Block = FamilyPaperText::Block;

// A quad carries only its page in JSON.
constexpr auto quadFields = QuorlatSupport::recordFields("quad", asIs, field("page", &Block::Quad::page));

constexpr auto blockFields =
    QuorlatSupport::recordFields("block", asIs, field("id", &Block::id), field("kind", &Block::kind),
                                 field("text", &Block::text), field("quads", &Block::quads),
                                 field("readingOrder", &Block::readingOrder), field("sectionPath", &Block::sectionPath),
                                 field("headingLevel", &Block::headingLevel), field("verbatim", &Block::verbatim));

// contentSha1 and updatedAt go through the SHA1Text and FamilyDateText forms. "version" and
// "schemaVersion" are not in this table: toJSON writes them and fromJSON checks them on its own.
constexpr auto paperTextFields = QuorlatSupport::recordFields(
    "paperText", asIs, field("ref", &FamilyPaperText::ref), field("doi", &FamilyPaperText::doi),
    field("title", &FamilyPaperText::title), field("contentSha1", &FamilyPaperText::contentSha1, SHA1Text{}),
    field("pageCount", &FamilyPaperText::pageCount), field("updatedAt", &FamilyPaperText::updatedAt, FamilyDateText{}),
    field("link", &FamilyPaperText::link), field("blocks", &FamilyPaperText::blocks));

}  // namespace

FamilyPaperText::Block FamilyPaperText::Block::make(std::optional<std::string> id, std::string kind, std::string text,
                                                    const std::vector<std::int64_t>& pages, std::int64_t readingOrder,
                                                    std::vector<std::string> sectionPath,
                                                    std::optional<std::int64_t> headingLevel,
                                                    std::optional<bool> verbatim) {
    Block block;
    block.id = std::move(id);
    block.kind = std::move(kind);
    block.text = std::move(text);
    // Each page becomes one quad that holds only that page, so pages {3, 3} gives two quads. An
    // empty pages list gives a block with no quads, which fromJSON refuses on reading.
    for (std::int64_t page : pages) block.quads.push_back({page});
    block.readingOrder = readingOrder;
    block.sectionPath = std::move(sectionPath);
    block.headingLevel = headingLevel;
    block.verbatim = verbatim;
    return block;
}

bool FamilyPaperText::Block::operator==(const Block& other) const = default;

Json toJSON(const Block::Quad& record) { return quadFields.toJSON(record); }
Block::Quad fromJSON(const Json& json, QuorlatSupport::As<Block::Quad>) { return quadFields.fromJSON(json); }

Json toJSON(const Block& record) { return blockFields.toJSON(record); }

Block fromJSON(const Json& json, QuorlatSupport::As<Block>) {
    Block block = blockFields.fromJSON(json);
    // This check runs after the generic read, so a field of the wrong type is reported first. The
    // message's location comes from the reader's path to "quads".
    if (block.quads.empty())
        throw JsonError(JsonFailure::dataCorrupted, JsonReader(json, "block").where("quads") + ": A block on no page");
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

bool FamilyPaperText::operator==(const FamilyPaperText& other) const = default;

Json toJSON(const FamilyPaperText& record) {
    Json out = paperTextFields.toJSON(record);
    // Both numbers come from the class's constants, so any text written here carries this side's
    // version and shape.
    out["version"] = FamilyPaperText::version;
    out["schemaVersion"] = FamilyPaperText::schemaVersion;
    return out;
}

std::string FamilyPaperText::encoded() const { return familyExchangeBytes(toJSON(*this)); }

FamilyPaperText fromJSON(const Json& json, QuorlatSupport::As<FamilyPaperText>) {
    // The version is checked before any other field, so a file of another version, or one without
    // "version", fails as FamilyFormatError rather than as a field error.
    FamilyFormatError::check(json, FamilyPaperText::version);
    const JsonReader r(json, paperTextFields.name());
    // Unlike "version", this key is read with integer, not optionalInteger. Any value other than
    // schemaVersion is refused, and the message names the value found.
    const std::int64_t shape = r.integer("schemaVersion");
    if (shape != FamilyPaperText::schemaVersion)
        throw JsonError(JsonFailure::dataCorrupted,
                        r.where("schemaVersion") + ": Blocks of shape " + std::to_string(shape));
    // A placeholder built from empty values, whose fields readInto then sets through the reader.
    FamilyPaperText text({}, {}, {}, {}, {}, {}, {}, {});
    paperTextFields.readInto(r, text);
    return text;
}

FamilyPaperText FamilyPaperText::decoded(std::string_view bytes) {
    // Parses the bytes and dispatches to the fromJSON overload above. Parse errors and every check
    // there propagate to the caller.
    return QuorlatSupport::fromJSON<FamilyPaperText>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
