#pragma once
// Word (.docx) manuscripts to cited claims. The main document part, the
// footnotes and the endnotes are taken out of the zip container and their
// WordprocessingML is walked with expat (no DTD is read and no entity is
// expanded from one: a document type declaration ends the part's reading
// with a warning). Visible text goes into a MarkedText; every citation a
// reference manager inserted (a field whose instruction carries CSL JSON,
// or a Mendeley content control) becomes one parenthetical citation marker
// whose works carry the embedded references, and the citation's displayed
// text stays out of the running text. Claims are numbered by paragraph
// within each part.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Records/Claim.h"

namespace CheckCore {

struct DocxReader {
    // The largest .docx file read from disk (figures make Word files large;
    // each part taken out of it is bounded by the zip reader).
    static constexpr std::uintmax_t maxFileBytes = 268'435'456;

    // A document's bytes and its file name. Throws the zip and DEFLATE
    // failures met while reading "word/document.xml"; a missing or damaged
    // footnotes or endnotes part is left out silently. Malformed XML gives
    // a warning beginning "xml: " and the text read up to it.
    Manuscript read(std::string_view bytes, const std::string& name) const;
    // A file (at most maxFileBytes), named by its last path component;
    // throws QuorlatSupport::Error<TextFile::Failure> when it cannot be read.
    Manuscript read(const std::filesystem::path& file) const;

    // The cited works of a reference manager's payload, or nothing when the
    // payload is no citation; a returned list is never empty.
    // A field instruction: "ADDIN ... CSL_CITATION {json}".
    static std::optional<std::vector<CitedWork>> citedWorksFromInstruction(std::string_view instruction);
    // A content-control tag: "MENDELEY_CITATION_v3_" and base64 of the JSON.
    static std::optional<std::vector<CitedWork>> citedWorksFromTag(std::string_view tag);
    // CSL citation JSON: {"citationItems": [{"itemData": {...}, ...}, ...]}.
    static std::optional<std::vector<CitedWork>> citedWorksFromCSLJSON(std::string_view json);

    // The host of Zotero item URIs; an item URI's last path component is
    // the item's key.
    static constexpr std::string_view zoteroItemDomain = "zotero.org";
    static constexpr std::string_view mendeleyTagPrefix = "MENDELEY_CITATION_v3_";

    // The walk over one XML part, writing into a MarkedText.
    class Parser {
    public:
        explicit Parser(std::int64_t fileIndex) : fileIndex_(fileIndex) {}

        // Parses one part and extends `out`; the part's warnings are then in
        // warnings().
        void parse(std::string_view xml, MarkedText& out);
        const std::vector<std::string>& warnings() const noexcept { return warnings_; }
        // Paragraph elements started so far.
        std::int64_t paragraphs() const noexcept { return paragraph_; }

        // Expat's callbacks (public for the C trampolines only).
        void start(const char* name, const char** attributes);
        void end(const char* name);
        void text(std::string_view s);

    private:
        struct Field {
            std::string instruction;
            bool inResult = false;
            std::optional<std::vector<CitedWork>> works;
            std::string result;
            MarkedText::Place place;
            // The works of the instruction, parsed once per length of it.
            std::optional<std::vector<CitedWork>> worksOfInstruction();
            std::size_t parsedLength = std::string::npos;
            std::optional<std::vector<CitedWork>> parsed;
        };
        struct Simple {
            std::optional<std::vector<CitedWork>> works;
            std::string result;
        };
        struct ContentControl {
            std::vector<CitedWork> works;
            std::int64_t depth = 0;
            std::string text;
        };

        MarkedText::Place place() const noexcept { return {fileIndex_, paragraph_ < 1 ? 1 : paragraph_}; }
        bool hiding() const noexcept;

        std::int64_t fileIndex_;
        std::int64_t paragraph_ = 0;
        std::vector<Field> fields_;
        bool inText_ = false;
        bool inInstr_ = false;
        std::vector<Simple> simple_;
        // Positions in fields_ (in their result) and simple_ of the entries
        // that are citations, innermost last: what hides text and where a
        // citation's displayed text goes, found without a search.
        std::vector<std::size_t> citingFields_;
        std::vector<std::size_t> citingSimple_;
        std::int64_t sdtDepth_ = 0;
        std::optional<ContentControl> sdtCitation_;
        MarkedText* out_ = nullptr;
        std::vector<std::string> warnings_;
    };
};

}  // namespace CheckCore
