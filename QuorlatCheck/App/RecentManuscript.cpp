#include "QuorlatCheck/App/RecentManuscript.h"

#include <QByteArray>

#include "QuorlatSupport/ISO8601.h"

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;

namespace QuorlatCheck {

std::string rawValue(RecentManuscript::OpenedAs openedAs) {
    using O = RecentManuscript::OpenedAs;
    switch (openedAs) {
        case O::sample: return "sample";
        case O::folder: return "folder";
        case O::zip: return "zip";
        case O::files: break;
    }
    return "files";
}

std::optional<RecentManuscript::OpenedAs> openedAsFromRawValue(std::string_view raw) {
    using O = RecentManuscript::OpenedAs;
    for (O o : {O::sample, O::folder, O::zip, O::files})
        if (rawValue(o) == raw) return o;
    return std::nullopt;
}

namespace {

std::string toBase64(const std::string& bytes) {
    QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

std::string fromBase64(const std::string& text, const std::string& where) {
    auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result) throw JsonError(JsonFailure::dataCorrupted, where + ": not Base64");
    return std::string(result.decoded.constData(), static_cast<std::size_t>(result.decoded.size()));
}

Json base64List(const std::vector<std::string>& blocks) {
    Json list = Json::array();
    for (const auto& b : blocks) list.push_back(toBase64(b));
    return list;
}

std::vector<std::string> blocksFrom(const QuorlatSupport::JsonReader& reader, std::string_view key) {
    std::vector<std::string> blocks;
    for (const std::string& text : reader.strings(key)) blocks.push_back(fromBase64(text, reader.where(key)));
    return blocks;
}

}  // namespace

Json toJSON(const RecentManuscript& record) {
    Json j = Json::object();
    j["id"] = record.id.uuidString();
    j["name"] = record.name;
    j["kind"] = QuorlatSupport::rawValueJSON(record.kind);
    j["openedAs"] = rawValue(record.openedAs);
    j["bookmarks"] = base64List(record.bookmarks);
    j["paths"] = record.paths;
    j["paperFolders"] = base64List(record.paperFolders);
    j["openedAt"] = QuorlatSupport::formatISO8601(record.openedAt);
    j["trailInApp"] = record.trailInApp;
    if (record.trailFolder) j["trailFolder"] = toBase64(*record.trailFolder);
    QuorlatSupport::putOptional(j, "trailFolderOffered", record.trailFolderOffered);
    QuorlatSupport::putOptional(j, "trailManuscriptID", record.trailManuscriptID);
    return j;
}

RecentManuscript fromJSON(const Json& json, QuorlatSupport::As<RecentManuscript>) {
    QuorlatSupport::JsonReader r(json, "recent manuscript");
    RecentManuscript m;
    auto id = UUID::fromString(r.string("id"));
    if (!id) throw JsonError(JsonFailure::dataCorrupted, r.where("id") + ": not a UUID");
    m.id = *id;
    m.name = r.string("name");
    auto kind = QuorlatSupport::fromRawValue<ManuscriptSource::Kind>(r.string("kind"));
    if (!kind) throw JsonError(JsonFailure::dataCorrupted, r.where("kind") + ": unknown kind");
    m.kind = *kind;
    auto openedAs = openedAsFromRawValue(r.string("openedAs"));
    if (!openedAs) throw JsonError(JsonFailure::dataCorrupted, r.where("openedAs") + ": unknown value");
    m.openedAs = *openedAs;
    m.bookmarks = blocksFrom(r, "bookmarks");
    m.paths = r.strings("paths");
    m.paperFolders = blocksFrom(r, "paperFolders");
    auto openedAt = QuorlatSupport::parseISO8601(r.string("openedAt"));
    if (!openedAt) throw JsonError(JsonFailure::dataCorrupted, r.where("openedAt") + ": not an ISO-8601 date");
    m.openedAt = *openedAt;
    m.trailInApp = r.boolean("trailInApp");
    if (auto folder = r.optionalString("trailFolder")) m.trailFolder = fromBase64(*folder, r.where("trailFolder"));
    m.trailFolderOffered = r.optionalBoolean("trailFolderOffered");
    m.trailManuscriptID = r.optionalString("trailManuscriptID");
    return m;
}

}  // namespace QuorlatCheck
