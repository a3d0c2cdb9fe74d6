#pragma once
// The application's own store of paper texts received from sibling
// applications: an exact copy of each paper-text file, an index
// ("index.json") with one entry per paper and the siblings' last refusals
// (notes), and a cache of decoded texts. As a paper source it hands a
// received text to the checker when no local PDF gave one.
//
// The folder belongs to this application alone (not the shared family
// folder). An index that exists but cannot be read is moved aside, and the
// entries are rebuilt from the text files beside it, so that no received
// text is lost because of it; an entry naming a file that is not a plain
// name inside the folder is ignored.

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"
#include "QuorlatSupport/JsonForm.h"

namespace QuorlatCheck {

class FamilyTextShelf : public CheckCore::PaperTextProvider {
public:
    using Date = CheckCore::FamilyDate::Date;

    // Entries and notes older than this go at a prune (30 days).
    static constexpr std::chrono::seconds keepDuration{2592000};

    struct Entry {
        CheckCore::FamilyRef ref;
        std::string edition;
        std::string contentSha1;
        std::vector<std::string> dois;  // normalised, sorted, no repeats
        std::optional<std::string> title;
        std::optional<std::string> link;
        std::string file;  // name of the copy in the shelf folder
        Date receivedAt;

        bool operator==(const Entry& other) const;
    };

    // The last final answer (neither ready nor pending) of one edition.
    struct Note {
        CheckCore::FamilyTextAnswer::Status status;
        std::string edition;
        Date at;

        bool operator==(const Note& other) const;
    };
    using Notes = std::map<std::string, Note>;  // by edition name

    struct Index {
        std::int64_t version = 1;
        std::map<std::string, Entry> texts;  // by ref text
        std::map<std::string, Notes> notes;  // by exchange key
    };

    explicit FamilyTextShelf(std::filesystem::path folder);

    const std::filesystem::path& folder() const noexcept { return folder_; }

    std::vector<Entry> entries();
    // By ref, else by a DOI that normalises (the first entry in ref-text
    // order that lists it).
    std::optional<Entry> entry(const std::optional<CheckCore::FamilyRef>& ref, const std::optional<std::string>& doi);
    std::optional<Entry> entry(const CheckCore::Reference& reference);
    Notes notes(const std::string& exchangeKey);
    bool hasText(const CheckCore::FamilyRef& ref, const std::string& contentSha1);
    // Puts a received text on the shelf; true only when a text file was
    // written. Throws the file system's error when the folder, the file or
    // the index cannot be written.
    bool store(const FamilyReceivedText& text, const std::optional<std::string>& doi, Date at);
    // Keeps final statuses, lets "ready" clear a paper's notes, ignores
    // "pending". A failed save is swallowed.
    void record(const std::map<std::string, Notes>& notes);
    // Drops entries and notes older than keepDuration, their files and any
    // item that does not belong in the folder. Failures are swallowed.
    void prune(Date now);
    void clear();

    std::optional<FamilyReceivedText> receivedText(const CheckCore::Reference& reference);
    std::optional<CheckCore::PaperText> text(const CheckCore::Reference& reference) override;

    // "<ref text with other characters as _, at most 80>-<12 hex of its
    // SHA-256>.json".
    static std::string fileName(const CheckCore::FamilyRef& ref);

private:
    Index& loaded();
    Index recovered();
    void save(const Index& index);
    std::optional<Entry> entryUnlocked(const std::optional<CheckCore::FamilyRef>& ref,
                                       const std::optional<std::string>& doi);

    std::filesystem::path folder_;
    std::mutex lock_;
    std::optional<Index> index_;
    std::map<std::string, FamilyReceivedText> cache_;
};

// The shelf index's JSON form.
QuorlatSupport::Json toJSON(const FamilyTextShelf::Entry& record);
FamilyTextShelf::Entry fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextShelf::Entry>);

QuorlatSupport::Json toJSON(const FamilyTextShelf::Note& record);
FamilyTextShelf::Note fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextShelf::Note>);

QuorlatSupport::Json toJSON(const FamilyTextShelf::Index& record);
FamilyTextShelf::Index fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextShelf::Index>);

}  // namespace QuorlatCheck
