#pragma once
// The structured paper-text format: a JSON document of typed text blocks
// with their pages, reading order and section paths, produced outside the
// checker (by the sibling applications or a converter) and read here into a
// PaperText with source "quorlat".
//
// Files of this format are named after the paper's PDF: the PDF's name
// without its extension followed by ".ast.json".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Records/PaperText.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct QuorlatAST {
    QuorlatAST() = delete;

    enum class Failure { newerSchema };
    // Thrown for a document of a schema version this reader does not know.
    class SchemaError : public QuorlatSupport::Error<Failure> {
    public:
        explicit SchemaError(std::int64_t version);
        std::int64_t version() const noexcept { return version_; }

    private:
        std::int64_t version_;
    };

    // The lowest schema version that is refused.
    static constexpr std::int64_t refusedSchemaVersion = 5;
    // Fewer characters of paragraph text than this mark the text "no_text".
    static constexpr std::size_t minimumCharacters = 200;
    // Files larger than this are not read (a long paper's file is a few
    // megabytes).
    static constexpr std::uintmax_t maxFileBytes = 64u * 1024 * 1024;
    // Suffix that replaces a PDF's extension in the name of its file.
    static constexpr std::string_view fileSuffix = ".ast.json";

    struct Quad {
        std::int64_t page = 1;  // 1-based
    };

    struct Block {
        std::optional<std::string> id;  // a value that is not a string reads as absent
        std::string kind;
        std::optional<std::string> text;
        std::optional<std::vector<Quad>> quads;
        std::optional<std::int64_t> readingOrder;
        std::optional<std::vector<std::string>> sectionPath;
        std::optional<bool> verbatim;
    };

    struct AST {
        std::optional<std::int64_t> schemaVersion;
        std::vector<Block> blocks;
    };

    // A paper text and, for each of its paragraphs in the same order, the id
    // of the block it came from.
    struct Result {
        PaperText text;
        std::vector<std::optional<std::string>> blockIDs;
    };

    // Reads one document. Throws QuorlatSupport::JsonError for malformed JSON, a
    // missing required key or a value of the wrong type, and SchemaError
    // (newerSchema) for schema version 5 or later.
    static Result paperTextWithBlockIDs(std::string_view bytes);
    // The same, without the block ids.
    static PaperText paperText(std::string_view bytes);

    // The blocks of a decoded document as a paper text.
    static Result paperText(const AST& ast);
    // Whitespace runs (line breaks included) folded to single spaces, ends
    // trimmed.
    static std::string normalizedText(std::string_view text);
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::QuorlatAST::Failure> {
    using V = CheckCore::QuorlatAST::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::newerSchema, "newerSchema"},
    }};
};
