#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"

#include "CheckCore/CheckCoreJSON.h"

#include <sys/stat.h>
#include <algorithm>
#include <set>

#include "CheckCore/CheckCore.h"
#include "QuorlatSupport/QuorlatSupport.h"

namespace QuorlatCheck {

namespace fs = std::filesystem;
using CheckCore::FamilyDate;
using CheckCore::FamilyExchange;
using CheckCore::FamilyRef;
using Status = CheckCore::FamilyTextAnswer::Status;
using QuorlatSupport::Json;
using QuorlatSupport::JsonReader;

namespace {

constexpr const char* indexName = "index.json";
constexpr std::string_view movedAsidePrefix = "index.json.unreadable-";

// A name that stays inside the shelf folder: one piece, not hidden, not the
// index.
bool isPlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos && name != indexName;
}

std::vector<std::string> normalizedDOIs(std::initializer_list<const std::optional<std::string>*> dois) {
    std::set<std::string> out;
    for (const auto* doi : dois)
        if (*doi)
            if (auto n = CheckCore::DOI::normalize(**doi)) out.insert(*n);
    return {out.begin(), out.end()};
}

}  // namespace

namespace {

using CheckCore::FamilyDateText;
using QuorlatSupport::field;
using Entry = FamilyTextShelf::Entry;
using Note = FamilyTextShelf::Note;
using Index = FamilyTextShelf::Index;

// A nested record's failure reads as the nested record threw it.
constexpr auto asIs = QuorlatSupport::NestedErrors::asIs;

constexpr auto entryFields = QuorlatSupport::recordFields(
    "entry", asIs, field("ref", &Entry::ref), field("edition", &Entry::edition),
    field("contentSha1", &Entry::contentSha1), field("dois", &Entry::dois), field("title", &Entry::title),
    field("link", &Entry::link), field("file", &Entry::file),
    field("receivedAt", &Entry::receivedAt, FamilyDateText{}));

constexpr auto noteFields =
    QuorlatSupport::recordFields("note", asIs, field("status", &Note::status), field("edition", &Note::edition),
                                 field("at", &Note::at, FamilyDateText{}));

// The texts by ref text. Both of the index's maps must be JSON objects,
// checked together before either is read. An entry naming a file elsewhere
// than in the shelf folder is ignored: the shelf never reads or deletes
// outside its folder.
struct TextsByRef {
    void write(Json& object, const char* key, const std::map<std::string, Entry>& texts) const {
        Json out = Json::object();
        for (const auto& [ref, entry] : texts) out[ref] = toJSON(entry);
        object[key] = std::move(out);
    }
    void read(const JsonReader& reader, const char* key, std::map<std::string, Entry>& out) const {
        const Json& texts = reader.require(key);
        const Json& notes = reader.require("notes");
        if (!texts.is_object() || !notes.is_object())
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                            "index: texts and notes must be objects");
        out.clear();
        for (const auto& [ref, value] : texts.items()) {
            Entry entry = QuorlatSupport::fromJSON<Entry>(value);
            if (!isPlainName(entry.file)) continue;
            out.emplace(ref, std::move(entry));
        }
    }
};

// The notes by exchange key, each an object of notes by edition name.
struct NotesByExchange {
    void write(Json& object, const char* key, const std::map<std::string, FamilyTextShelf::Notes>& notes) const {
        Json out = Json::object();
        for (const auto& [exchange, byEdition] : notes) {
            Json inner = Json::object();
            for (const auto& [edition, note] : byEdition) inner[edition] = toJSON(note);
            out[exchange] = std::move(inner);
        }
        object[key] = std::move(out);
    }
    void read(const JsonReader& reader, const char* key, std::map<std::string, FamilyTextShelf::Notes>& out) const {
        out.clear();
        for (const auto& [exchange, value] : reader.require(key).items()) {
            if (!value.is_object())
                throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                                "index: notes of " + exchange + " must be an object");
            FamilyTextShelf::Notes inner;
            for (const auto& [edition, note] : value.items())
                inner.emplace(edition, QuorlatSupport::fromJSON<Note>(note));
            out.emplace(exchange, std::move(inner));
        }
    }
};

constexpr auto indexFields = QuorlatSupport::recordFields("index", asIs, field("version", &Index::version),
                                                          field("texts", &Index::texts, TextsByRef{}),
                                                          field("notes", &Index::notes, NotesByExchange{}));

}  // namespace

bool FamilyTextShelf::Entry::operator==(const Entry& other) const = default;

Json toJSON(const FamilyTextShelf::Entry& record) { return entryFields.toJSON(record); }
FamilyTextShelf::Entry fromJSON(const Json& json, QuorlatSupport::As<FamilyTextShelf::Entry>) {
    return entryFields.fromJSON(json);
}

bool FamilyTextShelf::Note::operator==(const Note& other) const = default;

Json toJSON(const FamilyTextShelf::Note& record) { return noteFields.toJSON(record); }
FamilyTextShelf::Note fromJSON(const Json& json, QuorlatSupport::As<FamilyTextShelf::Note>) {
    return noteFields.fromJSON(json);
}

Json toJSON(const FamilyTextShelf::Index& record) { return indexFields.toJSON(record); }
FamilyTextShelf::Index fromJSON(const Json& json, QuorlatSupport::As<FamilyTextShelf::Index>) {
    return indexFields.fromJSON(json);
}

FamilyTextShelf::FamilyTextShelf(fs::path folder) : folder_(std::move(folder)) {}

std::string FamilyTextShelf::fileName(const FamilyRef& ref) {
    const std::string text = ref.description();
    // The first 80 characters, each kept when it is an ASCII letter, digit,
    // "-" or "_" and written "_" otherwise.
    std::string name;
    QuorlatSupport::CharacterCursor cursor(text);
    QuorlatSupport::CharacterView character;
    for (std::size_t count = 0; count < 80 && cursor.next(character); ++count) {
        const auto c = static_cast<unsigned char>(character.text.front());
        const bool keep = character.text.size() == 1 && (std::isalnum(c) || c == '-' || c == '_');
        name += keep ? static_cast<char>(c) : '_';
    }
    return name + "-" + CheckCore::SHA256Digest::hex(text).substr(0, 12) + ".json";
}

// Called with the lock held.
FamilyTextShelf::Index& FamilyTextShelf::loaded() {
    if (index_) return *index_;
    const fs::path file = folder_ / indexName;
    std::optional<std::string> bytes;
    bool damaged = false;
    try {
        bytes = QuorlatSupport::AtomicFile::read(file, 64u << 20);
    } catch (const std::exception&) {
        damaged = true;
    }
    if (bytes) {
        try {
            index_ = QuorlatSupport::fromJSON<Index>(QuorlatSupport::parseJson(*bytes));
            return *index_;
        } catch (const std::exception&) {
            damaged = true;
        }
    }
    if (!damaged) {
        index_ = Index{};
        return *index_;
    }
    index_ = recovered();
    return *index_;
}

// An index that cannot be read is moved aside and the entries are read
// back from the text files beside it (received at their modification
// time), so that the next prune finds them listed. Called with the lock
// held.
FamilyTextShelf::Index FamilyTextShelf::recovered() {
    try {
        QuorlatSupport::AtomicFile::moveAside(folder_ / indexName);
    } catch (const std::exception&) {
    }
    Index index;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isPlainName(name) || name.rfind(movedAsidePrefix, 0) == 0) continue;
        const auto read = FamilyExchange::readInside(folder_, name, FamilyExchange::maxTextBytes);
        if (read.outcome != FamilyExchange::Read::Outcome::ok) continue;
        const auto pieces = QuorlatSupport::tryParseJson(read.bytes);
        if (!pieces || !pieces->is_object() || !pieces->contains("ref") || !(*pieces)["ref"].is_string()) continue;
        const auto ref = FamilyRef::parse((*pieces)["ref"].get<std::string>());
        if (!ref || fileName(*ref) != name) continue;
        auto result = FamilyTextFolder::receivedText(read.bytes, ref->edition);
        const auto* text = std::get_if<FamilyReceivedText>(&result);
        if (!text) continue;
        struct stat st;
        Date receivedAt = FamilyDate::now();
        if (::stat((folder_ / name).c_str(), &st) == 0) receivedAt = Date(std::chrono::seconds(st.st_mtim.tv_sec));
        index.texts.emplace(ref->description(),
                            Entry{text->ref, text->edition, text->contentSha1, normalizedDOIs({&text->doi}),
                                  text->title, text->link, name, FamilyDate::truncated(receivedAt)});
    }
    try {
        save(index);
    } catch (const std::exception&) {
    }
    return index;
}

// Called with the lock held; adopts the index only once it is written.
void FamilyTextShelf::save(const Index& index) {
    CheckCore::FamilyText::createDirectory(folder_, true);
    // Slashes are written escaped, as the index has always been written.
    const std::string compact = QuorlatSupport::dumpJson(toJSON(index));
    std::string bytes;
    bytes.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') bytes += '\\';
        bytes += c;
    }
    QuorlatSupport::writeFileAtomically(folder_ / indexName, bytes);
    index_ = index;
}

std::vector<FamilyTextShelf::Entry> FamilyTextShelf::entries() {
    std::lock_guard guard(lock_);
    std::vector<Entry> out;
    for (const auto& [key, entry] : loaded().texts) out.push_back(entry);
    return out;
}

std::optional<FamilyTextShelf::Entry> FamilyTextShelf::entryUnlocked(const std::optional<FamilyRef>& ref,
                                                                     const std::optional<std::string>& doi) {
    const Index& index = loaded();
    if (ref)
        if (auto it = index.texts.find(ref->description()); it != index.texts.end()) return it->second;
    if (doi)
        if (auto n = CheckCore::DOI::normalize(*doi))
            for (const auto& [key, entry] : index.texts)
                if (std::find(entry.dois.begin(), entry.dois.end(), *n) != entry.dois.end()) return entry;
    return std::nullopt;
}

std::optional<FamilyTextShelf::Entry> FamilyTextShelf::entry(const std::optional<FamilyRef>& ref,
                                                             const std::optional<std::string>& doi) {
    std::lock_guard guard(lock_);
    return entryUnlocked(ref, doi);
}

std::optional<FamilyTextShelf::Entry> FamilyTextShelf::entry(const CheckCore::Reference& reference) {
    return entry(reference.familyRef, reference.doi);
}

FamilyTextShelf::Notes FamilyTextShelf::notes(const std::string& exchangeKey) {
    std::lock_guard guard(lock_);
    const Index& index = loaded();
    if (auto it = index.notes.find(exchangeKey); it != index.notes.end()) return it->second;
    return {};
}

bool FamilyTextShelf::hasText(const FamilyRef& ref, const std::string& contentSha1) {
    std::lock_guard guard(lock_);
    const Index& index = loaded();
    auto it = index.texts.find(ref.description());
    return it != index.texts.end() && it->second.contentSha1 == contentSha1;
}

bool FamilyTextShelf::store(const FamilyReceivedText& text, const std::optional<std::string>& doi, Date at) {
    std::lock_guard guard(lock_);
    const std::string key = text.ref.description();
    const std::vector<std::string> dois = normalizedDOIs({&text.doi, &doi});
    const Index& current = loaded();
    if (auto it = current.texts.find(key); it != current.texts.end() && it->second.contentSha1 == text.contentSha1) {
        std::set<std::string> merged(it->second.dois.begin(), it->second.dois.end());
        merged.insert(dois.begin(), dois.end());
        std::vector<std::string> all(merged.begin(), merged.end());
        if (all == it->second.dois) return false;
        Index changed = current;
        changed.texts[key].dois = std::move(all);
        save(changed);
        return false;
    }
    const std::string file = fileName(text.ref);
    CheckCore::FamilyText::createDirectory(folder_, true);
    QuorlatSupport::writeFileAtomically(folder_ / file, text.data);
    Index changed = current;
    changed.texts.insert_or_assign(key, Entry{text.ref, text.edition, text.contentSha1, dois, text.title, text.link,
                                              file, FamilyDate::truncated(at)});
    save(changed);
    cache_.insert_or_assign(key, text.withoutData());
    return true;
}

void FamilyTextShelf::record(const std::map<std::string, Notes>& notes) {
    std::lock_guard guard(lock_);
    Index changed = loaded();
    bool anyChange = false;
    for (const auto& [key, byEdition] : notes) {
        // Ready first, so that a refusal of the same pass from another
        // edition survives it.
        for (const bool readyPass : {true, false}) {
            for (const auto& [edition, note] : byEdition) {
                if (note.status == Status::pending) continue;
                if ((note.status == Status::ready) != readyPass) continue;
                if (note.status == Status::ready) {
                    if (changed.notes.erase(key)) anyChange = true;
                    continue;
                }
                Notes& inner = changed.notes[key];
                auto it = inner.find(edition);
                if (it != inner.end() && it->second == note) continue;
                inner.insert_or_assign(edition, note);
                anyChange = true;
            }
        }
    }
    if (!anyChange) return;
    try {
        save(changed);
    } catch (const std::exception&) {
    }
}

void FamilyTextShelf::prune(Date now) {
    std::lock_guard guard(lock_);
    Index changed = loaded();
    bool anyChange = false;
    for (auto it = changed.texts.begin(); it != changed.texts.end();) {
        if (now - it->second.receivedAt > keepDuration) {
            std::error_code ec;
            fs::remove(folder_ / it->second.file, ec);
            cache_.erase(it->first);
            it = changed.texts.erase(it);
            anyChange = true;
        } else {
            ++it;
        }
    }
    for (auto it = changed.notes.begin(); it != changed.notes.end();) {
        Notes& inner = it->second;
        for (auto n = inner.begin(); n != inner.end();) {
            if (now - n->second.at > keepDuration) {
                n = inner.erase(n);
                anyChange = true;
            } else {
                ++n;
            }
        }
        it = inner.empty() ? changed.notes.erase(it) : std::next(it);
    }
    std::set<std::string> allowed{indexName};
    for (const auto& [key, entry] : changed.texts) allowed.insert(entry.file);
    std::vector<fs::path> strays;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // An index moved aside stays for the user to look at.
        if (!allowed.count(name) && name.rfind(movedAsidePrefix, 0) != 0) strays.push_back(it->path());
    }
    for (const fs::path& stray : strays) {
        std::error_code ignored;
        fs::remove_all(stray, ignored);
    }
    if (!anyChange) {
        index_ = std::move(changed);  // nothing to write: the same content
        return;
    }
    try {
        save(changed);
    } catch (const std::exception&) {
    }
}

void FamilyTextShelf::clear() {
    std::lock_guard guard(lock_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
    index_.reset();
    cache_.clear();
}

std::optional<FamilyReceivedText> FamilyTextShelf::receivedText(const CheckCore::Reference& reference) {
    std::optional<Entry> found;
    {
        std::lock_guard guard(lock_);
        found = entryUnlocked(reference.familyRef, reference.doi);
        if (!found) return std::nullopt;
        auto it = cache_.find(found->ref.description());
        if (it != cache_.end() && it->second.contentSha1 == found->contentSha1) return it->second;
    }
    const auto read = FamilyExchange::readInside(folder_, found->file, FamilyExchange::maxTextBytes);
    if (read.outcome != FamilyExchange::Read::Outcome::ok) return std::nullopt;
    auto result = FamilyTextFolder::receivedText(read.bytes, found->edition);
    auto* text = std::get_if<FamilyReceivedText>(&result);
    if (!text) return std::nullopt;
    FamilyReceivedText light = text->withoutData();
    std::lock_guard guard(lock_);
    cache_.insert_or_assign(found->ref.description(), light);
    return light;
}

std::optional<CheckCore::PaperText> FamilyTextShelf::text(const CheckCore::Reference& reference) {
    auto received = receivedText(reference);
    if (!received) return std::nullopt;
    return std::move(received->paper);
}

}  // namespace QuorlatCheck
