#include "CheckCore/PaperSources/QuorlatAST.h"

#include <algorithm>
#include <numeric>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "CheckCore/PaperSources/JSONForms.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

QuorlatAST::SchemaError::SchemaError(std::int64_t version)
    : QuorlatSupport::Error<Failure>(
          Failure::newerSchema, "paper-text schema version " + std::to_string(version) + " is newer than this reader"),
      version_(version) {}

namespace {

// Block kinds and the paragraph kinds they become; any other kind is
// skipped. A verbatim paragraph becomes `other`.
std::optional<Paragraph::Kind> paragraphKind(std::string_view kind, bool verbatim) {
    if (kind == "paragraph") return verbatim ? Paragraph::Kind::other : Paragraph::Kind::body;
    if (kind == "heading") return Paragraph::Kind::heading;
    if (kind == "caption") return Paragraph::Kind::caption;
    if (kind == "reference") return Paragraph::Kind::reference;
    if (kind == "table") return Paragraph::Kind::table;
    if (kind == "unknown") return Paragraph::Kind::other;
    return std::nullopt;
}

// White space and line breaks: the separator categories, the C0 controls
// from tab to carriage return, and NEL.
bool isSpace(UChar32 c) {
    if (c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

QuorlatAST::Block fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<QuorlatAST::Block>) {
    QuorlatSupport::JsonReader r(json, "block");
    QuorlatAST::Block b;
    // The producing tool's identifier is only carried through; a value of
    // another type is no reason to lose the block.
    if (const QuorlatSupport::Json* id = r.find("id"); id && id->is_string()) b.id = id->get<std::string>();
    b.kind = r.string("kind");
    b.text = r.optionalString("text");
    b.quads = r.optionalList<QuorlatAST::Quad>("quads", [](const QuorlatSupport::Json& q) {
        QuorlatSupport::JsonReader qr(q, "quad");
        return QuorlatAST::Quad{qr.integer("page")};
    });
    b.readingOrder = r.optionalInteger("readingOrder");
    b.sectionPath = r.optionalStrings("sectionPath");
    b.verbatim = r.optionalBoolean("verbatim");
    return b;
}

QuorlatAST::AST fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<QuorlatAST::AST>) {
    QuorlatSupport::JsonReader r(json, "paper text");
    QuorlatAST::AST ast;
    ast.schemaVersion = r.optionalInteger("schemaVersion");
    ast.blocks = r.list<QuorlatAST::Block>("blocks", QuorlatSupport::fromJSON<QuorlatAST::Block>);
    return ast;
}

std::string QuorlatAST::normalizedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && isSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        if (c < 0) {
            out += "\xEF\xBF\xBD";  // malformed byte sequence
        } else {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

QuorlatAST::Result QuorlatAST::paperText(const AST& ast) {
    // Reading order, stable: a block without readingOrder sorts by its
    // position in the file.
    std::vector<std::size_t> order(ast.blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto sortKey = [&](std::size_t i) {
        const auto& b = ast.blocks[i];
        return b.readingOrder ? *b.readingOrder : static_cast<std::int64_t>(i);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sortKey(a) < sortKey(b); });

    Result result;
    result.text.source = PaperText::Source::quorlat;
    std::int64_t pageCount = 0;
    std::size_t characters = 0;
    for (std::size_t i : order) {
        const Block& block = ast.blocks[i];
        std::int64_t firstPage = 1;
        std::int64_t highestPage = 1;
        if (block.quads && !block.quads->empty()) {
            firstPage = block.quads->front().page;
            highestPage = firstPage;
            for (const Quad& q : *block.quads) highestPage = std::max(highestPage, q.page);
        }
        // Skipped blocks still count for the page count.
        pageCount = std::max(pageCount, highestPage);

        const auto kind = paragraphKind(block.kind, block.verbatim.value_or(false));
        if (!kind || !block.text) continue;
        std::string text = normalizedText(*block.text);
        if (text.empty()) continue;

        Paragraph p;
        p.index = static_cast<std::int64_t>(result.text.paragraphs.size());
        p.page = firstPage;
        p.kind = *kind;
        if (block.sectionPath && !block.sectionPath->empty()) p.section = block.sectionPath->back();
        // Only whether the total reaches the minimum matters, so counting
        // stops there.
        if (characters < minimumCharacters) characters += QuorlatSupport::graphemeCount(text);
        p.text = std::move(text);
        result.text.paragraphs.push_back(std::move(p));
        result.blockIDs.push_back(block.id);
    }
    result.text.pageCount = pageCount;
    if (characters < minimumCharacters) result.text.unreadable = "no_text";
    return result;
}

QuorlatAST::Result QuorlatAST::paperTextWithBlockIDs(std::string_view bytes) {
    const AST ast = QuorlatSupport::fromJSON<AST>(QuorlatSupport::parseJson(bytes));
    if (ast.schemaVersion && *ast.schemaVersion >= refusedSchemaVersion) throw SchemaError(*ast.schemaVersion);
    return paperText(ast);
}

PaperText QuorlatAST::paperText(std::string_view bytes) { return paperTextWithBlockIDs(bytes).text; }

}  // namespace CheckCore
