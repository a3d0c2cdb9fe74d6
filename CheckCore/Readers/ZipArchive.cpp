#include "CheckCore/Readers/ZipArchive.h"

#include <algorithm>

#include "CheckCore/Readers/Inflate.h"
#include "CheckCore/Readers/JSONForms.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const ZipArchive::Entry& record) {
    return QuorlatSupport::Json{{"name", record.name},
                                {"method", record.method},
                                {"compressedSize", record.compressedSize},
                                {"uncompressedSize", record.uncompressedSize},
                                {"localHeaderOffset", record.localHeaderOffset},
                                {"unixMode", record.unixMode}};
}

namespace {

using Failure = ZipArchive::Failure;

[[noreturn]] void fail(Failure failure, const std::string& message) {
    throw QuorlatSupport::Error<Failure>(failure, "zip: " + message);
}

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t directorySignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint64_t endRecordSize = 22;
constexpr std::uint64_t directoryRecordSize = 46;
constexpr std::uint64_t localHeaderSize = 30;
constexpr std::uint64_t maxCommentSize = 65'535;

// Little-endian integers at an offset the caller has checked.
std::uint16_t u16(std::string_view b, std::uint64_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::uint64_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

// Whether `length` bytes at `offset` lie inside the archive (64-bit sums of
// 32-bit values cannot wrap).
bool fits(std::string_view archive, std::uint64_t offset, std::uint64_t length) {
    return offset <= archive.size() && length <= archive.size() - offset;
}

std::string extract(const ZipArchive::Entry& entry, std::string_view archive) {
    if (entry.uncompressedSize > ZipArchive::maxEntrySize)
        fail(Failure::tooLarge, entry.name + ": declared size above the entry limit");
    const std::uint64_t header = entry.localHeaderOffset;
    if (!fits(archive, header, localHeaderSize) || u32(archive, header) != localSignature)
        fail(Failure::corrupt, entry.name + ": no local header at its offset");
    const std::uint64_t start = header + localHeaderSize + u16(archive, header + 26) + u16(archive, header + 28);
    if (!fits(archive, start, entry.compressedSize)) fail(Failure::corrupt, entry.name + ": data past the end");
    const std::string_view data = archive.substr(static_cast<std::size_t>(start), entry.compressedSize);
    switch (entry.method) {
        case 8: try { return Inflate::inflate(data, entry.uncompressedSize, entry.uncompressedSize);
            } catch (const QuorlatSupport::Error<Inflate::Failure>& e) {
                if (e.failure() == Inflate::Failure::tooLarge)
                    fail(Failure::corrupt, entry.name + ": deflated data larger than declared");
                throw;
            }
        case 0:
            if (data.size() > ZipArchive::maxEntrySize)
                fail(Failure::tooLarge, entry.name + ": stored data above the entry limit");
            return std::string(data);
        default: fail(Failure::unsupportedMethod, entry.name + ": compression method " + std::to_string(entry.method));
    }
}

}  // namespace

std::vector<ZipArchive::Entry> ZipArchive::entries(std::string_view archive) {
    const std::uint64_t count = archive.size();
    if (count < endRecordSize) fail(Failure::notZip, "shorter than an end record");
    // The end record nearest to the end, at most a comment's length before it.
    const std::uint64_t lowest = count > endRecordSize + maxCommentSize ? count - endRecordSize - maxCommentSize : 0;
    std::uint64_t end = count - endRecordSize;
    for (;; --end) {
        if (u32(archive, end) == endSignature) break;
        if (end == lowest) fail(Failure::notZip, "no end record");
    }
    const std::uint16_t total = u16(archive, end + 10);
    std::uint64_t at = u32(archive, end + 16);

    std::vector<Entry> out;
    out.reserve(total);
    for (std::uint32_t i = 0; i < total; ++i) {
        if (!fits(archive, at, directoryRecordSize) || u32(archive, at) != directorySignature)
            fail(Failure::corrupt, "directory record " + std::to_string(i) + " missing or damaged");
        const std::uint64_t nameLength = u16(archive, at + 28);
        if (!fits(archive, at + directoryRecordSize, nameLength))
            fail(Failure::corrupt, "directory record " + std::to_string(i) + ": name past the end");
        Entry entry;
        entry.name = QuorlatSupport::sanitizeUTF8(
            archive.substr(static_cast<std::size_t>(at + directoryRecordSize), nameLength));
        entry.method = u16(archive, at + 10);
        entry.compressedSize = u32(archive, at + 20);
        entry.uncompressedSize = u32(archive, at + 24);
        entry.localHeaderOffset = u32(archive, at + 42);
        // "Version made by": its high byte names the system, 3 is Unix,
        // whose mode sits in the high half of the external attributes.
        if ((u16(archive, at + 4) >> 8) == 3) entry.unixMode = u32(archive, at + 38) >> 16;
        out.push_back(std::move(entry));
        at += directoryRecordSize + nameLength + u16(archive, at + 30) + u16(archive, at + 32);
    }
    return out;
}

std::string ZipArchive::file(std::string_view name, std::string_view archive) {
    const std::vector<Entry> list = entries(archive);
    const auto found = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (found == list.end()) fail(Failure::entryMissing, "no entry " + std::string(name));
    return extract(*found, archive);
}

void ZipArchive::forEachFile(std::string_view archive, const FileBody& body) {
    forEachFileEntry(archive, [&body](const Entry& entry, std::string bytes) { body(entry.name, std::move(bytes)); });
}

void ZipArchive::forEachFileEntry(std::string_view archive, const EntryBody& body) {
    std::vector<Entry> list = entries(archive);
    std::erase_if(list, [](const Entry& e) { return e.name.ends_with('/'); });
    // A stored entry delivers its data whatever size it declares, so it
    // counts by the larger of the two.
    std::uint64_t declared = 0;
    for (const Entry& e : list)
        declared += e.method == 0 ? std::max(e.uncompressedSize, e.compressedSize) : e.uncompressedSize;
    if (declared > maxTotalSize) fail(Failure::tooLarge, "the files' sizes pass the archive limit");
    std::uint64_t delivered = 0;
    for (const Entry& e : list) {
        std::string bytes = extract(e, archive);
        delivered += bytes.size();
        if (delivered > maxTotalSize) fail(Failure::tooLarge, "the files delivered pass the archive limit");
        body(e, std::move(bytes));
    }
}

}  // namespace CheckCore
