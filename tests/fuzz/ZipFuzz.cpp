// The DEFLATE decoder and the zip reader on the same input.
//
// As a raw DEFLATE stream, the input is decoded by our decoder and by zlib
// (the reference): whenever zlib decodes it within the limit, ours must give
// the same bytes (zlib is the stricter reader, so ours may decode streams
// zlib refuses, never the other way round), and our output never passes the
// limit. As a zip archive, it is listed, its first entry extracted and all
// its files walked: names are UTF-8, no delivered file passes the entry
// limit and the walk never passes the archive limit. Failures must be the
// readers' own.
#include <zlib.h>

#include <optional>

#include "CheckCore/Readers/Inflate.h"
#include "CheckCore/Readers/ZipArchive.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Unicode.h"

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;
constexpr std::size_t inflateLimit = 1 << 20;

std::optional<std::string> zlibInflate(std::string_view data) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    static std::string out(inflateLimit + 1, '\0');  // reused: zlib writes only what it decodes
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || produced > inflateLimit) return std::nullopt;
    return out.substr(0, produced);
}

void deflateStream(std::string_view data) {
    using CheckCore::Inflate;
    const auto reference = zlibInflate(data);
    try {
        const std::string ours = Inflate::inflate(data, data.size(), inflateLimit);
        Fuzz::require(ours.size() <= inflateLimit, "the output stays within the limit");
        if (reference) Fuzz::require(ours == *reference, "the same bytes as zlib");
    } catch (const QuorlatSupport::Error<Inflate::Failure>& e) {
        Fuzz::require(!reference, "no failure where zlib decodes the stream");
    }
}

void zipArchive(std::string_view data) {
    using CheckCore::ZipArchive;
    try {
        const auto entries = ZipArchive::entries(data);
        for (const auto& e : entries) Fuzz::require(QuorlatSupport::isValidUTF8(e.name), "entry names are UTF-8");
        if (!entries.empty()) {
            try {
                const std::string first = ZipArchive::file(entries[0].name, data);
                Fuzz::require(first.size() <= ZipArchive::maxEntrySize, "an entry stays within the entry limit");
            } catch (const QuorlatSupport::Error<ZipArchive::Failure>& e) {
                Fuzz::require(e.failure() != ZipArchive::Failure::entryMissing, "a listed entry is found");
            } catch (const QuorlatSupport::Error<CheckCore::Inflate::Failure>& e) {
                Fuzz::require(e.failure() != CheckCore::Inflate::Failure::tooLarge,
                              "too much output is the archive's failure");
            }
        }
        std::uint64_t delivered = 0;
        ZipArchive::forEachFile(data, [&](const std::string& name, std::string bytes) {
            Fuzz::require(!name.ends_with('/'), "folders are not delivered");
            Fuzz::require(bytes.size() <= ZipArchive::maxEntrySize, "a file stays within the entry limit");
            delivered += bytes.size();
        });
        Fuzz::require(delivered <= ZipArchive::maxTotalSize, "the walk stays within the archive limit");
    } catch (const QuorlatSupport::Error<ZipArchive::Failure>&) {
    } catch (const QuorlatSupport::Error<CheckCore::Inflate::Failure>& e) {
        Fuzz::require(e.failure() != CheckCore::Inflate::Failure::tooLarge, "too much output is the archive's failure");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes) return -1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    deflateStream(bytes);
    zipArchive(bytes);
    return 0;
}
