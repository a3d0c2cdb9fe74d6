#include "CheckCore/PaperSources/FamilyCatalog.h"

#include <algorithm>

#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/FamilyContainer.h"
#include "CheckCore/Text/FilePaths.h"
#include "ReferenceHealth/Support/Hash.h"
#include "ReferenceHealth/Support/ISO8601.h"

namespace fs = std::filesystem;

namespace CheckCore {

using Support::fieldEqual;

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

using Support::putOptional;

namespace {

FamilyCatalog::Date dateValue(const Support::Json& v, const std::string& where) {
    const std::string text = Support::asString(v, where);
    auto date = FamilyCatalog::parseDate(text);
    if (!date)
        throw Support::JsonError(Support::JsonFailure::dataCorrupted, where + ": not an internet date-time: " + text);
    return *date;
}

}  // namespace

// Highlight

bool FamilyCatalog::Highlight::operator==(const Highlight& o) const {
    return page == o.page && fieldEqual(pageLabel, o.pageLabel) && fieldEqual(text, o.text) &&
           fieldEqual(comment, o.comment) && fieldEqual(link, o.link);
}

Support::Json FamilyCatalog::Highlight::toJSON() const {
    Support::Json j = Support::Json::object();
    j["page"] = page;
    putOptional(j, "pageLabel", pageLabel);
    j["text"] = text;
    putOptional(j, "comment", comment);
    putOptional(j, "link", link);
    return j;
}

FamilyCatalog::Highlight FamilyCatalog::Highlight::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "highlight");
    Highlight h;
    h.page = r.integer("page");
    h.pageLabel = r.optionalString("pageLabel");
    h.text = r.string("text");
    h.comment = r.optionalString("comment");
    h.link = r.optionalString("link");
    return h;
}

// Notice

bool FamilyCatalog::Notice::operator==(const Notice& o) const {
    return fieldEqual(kind, o.kind) && fieldEqual(date, o.date) && fieldEqual(url, o.url);
}

Support::Json FamilyCatalog::Notice::toJSON() const {
    Support::Json j = Support::Json::object();
    j["kind"] = kind;
    putOptional(j, "date", date);
    putOptional(j, "url", url);
    return j;
}

FamilyCatalog::Notice FamilyCatalog::Notice::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "notice");
    Notice n;
    n.kind = r.string("kind");
    n.date = r.optionalString("date");
    n.url = r.optionalString("url");
    return n;
}

// Paper

std::optional<FamilyRef> FamilyCatalog::Paper::familyRef(const std::string& edition) const {
    return makeFamilyRef(edition, library ? *library : std::string(personalLibrary), id);
}

bool FamilyCatalog::Paper::operator==(const Paper& o) const {
    return fieldEqual(id, o.id) && fieldEqual(citeKey, o.citeKey) && fieldEqual(bibtex, o.bibtex) &&
           fieldEqual(title, o.title) && fieldEqual(authors, o.authors) && year == o.year &&
           lastOpened == o.lastOpened && highlights == o.highlights && notices == o.notices &&
           fieldEqual(link, o.link) && fieldEqual(library, o.library) && fieldEqual(doi, o.doi);
}

Support::Json FamilyCatalog::Paper::toJSON() const {
    Support::Json j = Support::Json::object();
    j["id"] = id;
    j["citeKey"] = citeKey;
    j["bibtex"] = bibtex;
    j["title"] = title;
    j["authors"] = authors;
    putOptional(j, "year", year);
    if (lastOpened) j["lastOpened"] = formatDate(*lastOpened);
    j["highlights"] = Support::jsonArray(highlights);
    j["notices"] = Support::jsonArray(notices);
    putOptional(j, "link", link);
    putOptional(j, "library", library);
    putOptional(j, "doi", doi);
    return j;
}

FamilyCatalog::Paper FamilyCatalog::Paper::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "paper");
    Paper p;
    p.id = r.string("id");
    p.citeKey = r.string("citeKey");
    p.bibtex = r.string("bibtex");
    p.title = r.string("title");
    p.authors = r.strings("authors");
    p.year = r.optionalInteger("year");
    if (const Support::Json* v = r.find("lastOpened")) p.lastOpened = dateValue(*v, r.where("lastOpened"));
    p.highlights = r.list<Highlight>("highlights", Highlight::fromJSON);
    p.notices = r.list<Notice>("notices", Notice::fromJSON);
    p.link = r.optionalString("link");
    p.library = r.optionalString("library");
    p.doi = r.optionalString("doi");
    return p;
}

// Library

bool FamilyCatalog::Library::operator==(const Library& o) const {
    return version == o.version && fieldEqual(edition, o.edition) && updatedAt == o.updatedAt && papers == o.papers;
}

Support::Json FamilyCatalog::Library::toJSON() const {
    Support::Json j = Support::Json::object();
    j["version"] = version;
    j["edition"] = edition;
    j["updatedAt"] = formatDate(updatedAt);
    j["papers"] = Support::jsonArray(papers);
    return j;
}

FamilyCatalog::Library FamilyCatalog::Library::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "library");
    Library l;
    l.version = r.integer("version");
    l.edition = r.string("edition");
    l.updatedAt = dateValue(r.require("updatedAt"), r.where("updatedAt"));
    l.papers = r.list<Paper>("papers", Paper::fromJSON);
    return l;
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
