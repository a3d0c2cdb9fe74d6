#pragma once
// BibTeX bibliographies to entries and references. Tolerant: malformed
// input never fails, what cannot be read is skipped and parsing goes on.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CheckCore/Records/Reference.h"

namespace CheckCore {

struct BibTeXReader {
    BibTeXReader() = delete;

    // One entry as written: the lower-cased type, the key and the fields by
    // lower-cased name (values with their inner braces, outer delimiters
    // removed, white space collapsed).
    struct Entry {
        std::string type;
        std::string key;
        std::unordered_map<std::string, std::string> fields;

        // Texts compare by canonical equivalence.
        bool operator==(const Entry& other) const;
    };

    // Macro definitions ("@string") by lower-cased name. One table serves
    // every bibliography file of a manuscript, read in order, so that a
    // file of journal abbreviations serves the files after it.
    using Macros = std::unordered_map<std::string, std::string>;
    // The twelve month abbreviations ("jan" is "January", ...).
    static Macros standardMacros();

    // The entries of one text, in file order; the macro table starts with
    // the month names, or is the given one (and grows with the text's
    // definitions).
    static std::vector<Entry> entries(std::string_view text);
    static std::vector<Entry> entries(std::string_view text, Macros& macros);
    // The same for the text of the named file, with what went wrong added
    // to warnings as "FILE:LINE: ...": an entry that is not closed (it ends
    // where the next line that begins with "@" and a known entry type
    // starts, and reading resumes there) and a value left out because it
    // grew past TextFile::maxBytes. Macro expansion adds at most that many
    // bytes to one text's values in all, so nested definitions cannot fill
    // memory.
    static std::vector<Entry> entries(std::string_view text, Macros& macros, std::string_view fileName,
                                      std::vector<std::string>& warnings);

    // entries() mapped with reference(from:), order kept.
    static std::vector<Reference> references(std::string_view text);
    static std::vector<Reference> references(std::string_view text, Macros& macros);
    // A file read as UTF-8; throws QuorlatSupport::Error<TextFile::Failure>.
    static std::vector<Reference> referencesOfFile(const std::filesystem::path& file);

    // One entry as a reference (the entry type is not used).
    static Reference reference(const Entry& entry);

    // A field value (BibTeX/LaTeX markup) as display text: braces dropped,
    // "~" as a space, escapes and accent commands resolved, NFC, white
    // space folded.
    static std::string plainText(std::string_view value);
    // An author or editor field as names, "Family, Given" where it can be
    // told.
    static std::vector<std::string> authors(std::string_view value);
    // The PDF named by a reference manager's file field, if any.
    static std::optional<std::string> pdfPath(std::string_view fileField);
};

}  // namespace CheckCore
