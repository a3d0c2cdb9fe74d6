/*
 * Reads BibTeX files in order into references, entries, warnings and a list of unreadable files.
 */
#include "QuorlatCheck/Manuscripts/BibliographyReader.h"

#include "CheckCore/Readers/TextFile.h"

namespace QuorlatCheck {

BibliographyReader::Result BibliographyReader::read(const std::vector<std::filesystem::path>& files) {
    Result result;
    // One macro set, starting from the standard macros, is passed to every file in turn.
    CheckCore::BibTeXReader::Macros macros = CheckCore::BibTeXReader::standardMacros();
    for (const std::filesystem::path& file : files) {
        std::string text;
        try {
            text = CheckCore::TextFile::utf8OrLatin1(file);
        } catch (const std::exception&) {
            // A file that cannot be read is recorded with its exception and skipped; the remaining
            // files are still read.
            result.unreadable.push_back({file, std::current_exception()});
            continue;
        }
        for (CheckCore::BibTeXReader::Entry& entry :
             CheckCore::BibTeXReader::entries(text, macros, file.filename().string(), result.warnings)) {
            // The reference is made before the entry is moved into the list.
            result.references.push_back(CheckCore::BibTeXReader::reference(entry));
            result.entries.push_back(std::move(entry));
        }
    }
    return result;
}

}  // namespace QuorlatCheck
