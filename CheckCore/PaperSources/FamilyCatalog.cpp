#include "CheckCore/PaperSources/FamilyCatalog.h"

#include <algorithm>

#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/FamilyContainer.h"
#include "CheckCore/Text/FilePaths.h"
#include "ReferenceHealth/Support/ISO8601.h"
#include "ReferenceHealth/Support/RecordFields.h"

namespace fs = std::filesystem;

namespace CheckCore {

std::optional<FamilyRef> makeFamilyRef(std::string edition, std::string library, std::string id) {
    if (edition.empty() || library.empty() || id.empty()) return std::nullopt;
    if (edition.find(':') != std::string::npos || library.find(':') != std::string::npos) return std::nullopt;
    return FamilyRef{std::move(edition), std::move(library), std::move(id)};
}

const char* caseName(FamilyCatalog::Failure failure) noexcept {
    switch (failure) {
        case FamilyCatalog::Failure::newerVersion: return "newerVersion";
    }
    return "unknown";
}

FamilyCatalog::VersionError::VersionError(std::int64_t version)
    : Support::Error<Failure>(Failure::newerVersion,
                              "library catalog version " + std::to_string(version) + " is newer than this reader"),
      version_(version) {}

// Dates

std::optional<FamilyCatalog::Date> FamilyCatalog::parseDate(std::string_view text) {
    // The internet date-time form has no fraction of a second; the general
    // parser would accept one.
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    auto date = Support::parseISO8601(text);
    if (!date) return std::nullopt;
    return std::chrono::time_point_cast<Date::duration>(*date);
}

std::string FamilyCatalog::formatDate(Date date) { return Support::formatISO8601(date); }

namespace {

FamilyCatalog::Date dateValue(const Support::Json& v, const std::string& where) {
    const std::string text = Support::asString(v, where);
    auto date = FamilyCatalog::parseDate(text);
    if (!date)
        throw Support::JsonError(Support::JsonFailure::dataCorrupted, where + ": not an internet date-time: " + text);
    return *date;
}

// Dates are stored as internet date-time text without fractions.
struct InternetDate {
    void write(Support::Json& object, const char* key, FamilyCatalog::Date date) const {
        object[key] = FamilyCatalog::formatDate(date);
    }
    void write(Support::Json& object, const char* key, const std::optional<FamilyCatalog::Date>& date) const {
        if (date) write(object, key, *date);
    }
    void read(const Support::JsonReader& r, const char* key, FamilyCatalog::Date& out) const {
        out = dateValue(r.require(key), r.where(key));
    }
    void read(const Support::JsonReader& r, const char* key, std::optional<FamilyCatalog::Date>& out) const {
        if (const Support::Json* v = r.find(key)) out = dateValue(*v, r.where(key));
    }
};

constexpr auto highlightFields = Support::recordFields(
    "highlight", Support::NestedErrors::asIs, Support::field("page", &FamilyCatalog::Highlight::page),
    Support::field("pageLabel", &FamilyCatalog::Highlight::pageLabel),
    Support::field("text", &FamilyCatalog::Highlight::text),
    Support::field("comment", &FamilyCatalog::Highlight::comment),
    Support::field("link", &FamilyCatalog::Highlight::link));

constexpr auto noticeFields = Support::recordFields(
    "notice", Support::NestedErrors::asIs, Support::field("kind", &FamilyCatalog::Notice::kind),
    Support::field("date", &FamilyCatalog::Notice::date), Support::field("url", &FamilyCatalog::Notice::url));

constexpr auto paperFields = Support::recordFields(
    "paper", Support::NestedErrors::asIs, Support::field("id", &FamilyCatalog::Paper::id),
    Support::field("citeKey", &FamilyCatalog::Paper::citeKey), Support::field("bibtex", &FamilyCatalog::Paper::bibtex),
    Support::field("title", &FamilyCatalog::Paper::title), Support::field("authors", &FamilyCatalog::Paper::authors),
    Support::field("year", &FamilyCatalog::Paper::year),
    Support::field("lastOpened", &FamilyCatalog::Paper::lastOpened, InternetDate{}),
    Support::field("highlights", &FamilyCatalog::Paper::highlights),
    Support::field("notices", &FamilyCatalog::Paper::notices), Support::field("link", &FamilyCatalog::Paper::link),
    Support::field("library", &FamilyCatalog::Paper::library), Support::field("doi", &FamilyCatalog::Paper::doi));

constexpr auto libraryFields = Support::recordFields(
    "library", Support::NestedErrors::asIs, Support::field("version", &FamilyCatalog::Library::version),
    Support::field("edition", &FamilyCatalog::Library::edition),
    Support::field("updatedAt", &FamilyCatalog::Library::updatedAt, InternetDate{}),
    Support::field("papers", &FamilyCatalog::Library::papers));

}  // namespace

// Highlight

bool FamilyCatalog::Highlight::operator==(const Highlight& o) const { return highlightFields.equal(*this, o); }
Support::Json FamilyCatalog::Highlight::toJSON() const { return highlightFields.toJSON(*this); }
FamilyCatalog::Highlight FamilyCatalog::Highlight::fromJSON(const Support::Json& json) {
    return highlightFields.fromJSON(json);
}

// Notice

bool FamilyCatalog::Notice::operator==(const Notice& o) const { return noticeFields.equal(*this, o); }
Support::Json FamilyCatalog::Notice::toJSON() const { return noticeFields.toJSON(*this); }
FamilyCatalog::Notice FamilyCatalog::Notice::fromJSON(const Support::Json& json) { return noticeFields.fromJSON(json); }

// Paper

std::optional<FamilyRef> FamilyCatalog::Paper::familyRef(const std::string& edition) const {
    return makeFamilyRef(edition, library ? *library : std::string(personalLibrary), id);
}

bool FamilyCatalog::Paper::operator==(const Paper& o) const { return paperFields.equal(*this, o); }
Support::Json FamilyCatalog::Paper::toJSON() const { return paperFields.toJSON(*this); }
FamilyCatalog::Paper FamilyCatalog::Paper::fromJSON(const Support::Json& json) { return paperFields.fromJSON(json); }

// Library

bool FamilyCatalog::Library::operator==(const Library& o) const { return libraryFields.equal(*this, o); }
Support::Json FamilyCatalog::Library::toJSON() const { return libraryFields.toJSON(*this); }
FamilyCatalog::Library FamilyCatalog::Library::fromJSON(const Support::Json& json) {
    return libraryFields.fromJSON(json);
}

// Reading

FamilyCatalog::Library FamilyCatalog::library(std::string_view bytes) {
    Library l = Library::fromJSON(Support::parseJson(bytes));
    if (l.version > currentVersion) throw VersionError(l.version);
    return l;
}

bool FamilyCatalog::isCatalogName(std::string_view name) noexcept {
    return name.size() >= filePrefix.size() + fileSuffix.size() && name.substr(0, filePrefix.size()) == filePrefix &&
           name.substr(name.size() - fileSuffix.size()) == fileSuffix;
}

std::vector<FamilyCatalog::Library> FamilyCatalog::libraries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (isCatalogName(name)) names.push_back(std::move(name));
    }
    if (ec) return {};
    // Byte order of UTF-8 is code-point order.
    std::sort(names.begin(), names.end());

    std::vector<Library> out;
    for (const std::string& name : names) {
        const fs::path file = folder / name;
        // A link that leads out of the catalog folder is not followed.
        if (!FilePaths::isInside(file, folder)) continue;
        auto bytes = BoundedFile::read(file, maxFileBytes);
        if (!bytes) continue;
        try {
            out.push_back(library(*bytes));
        } catch (const std::exception&) {
            // Malformed or newer catalogs are left out without a trace.
        }
    }
    return out;
}

fs::path FamilyCatalog::folder(const fs::path& familyFolder) { return familyFolder / bracktonFolderName; }

std::optional<fs::path> FamilyCatalog::defaultFolder() {
    auto family = FamilyContainer::folder();
    if (!family) return std::nullopt;
    return folder(*family);
}

}  // namespace CheckCore
