#pragma once
// Zip archives and raw DEFLATE streams made in tests: zlib compresses (it is
// the reference the decoder is compared with), and the archive records are
// written by hand so that tests can set any field, including wrong ones.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ZipFixture {

// Raw DEFLATE (no wrapper) of `data` at the given zlib level and strategy.
inline std::string deflateRaw(std::string_view data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

// zlib's decoding of a raw DEFLATE stream, or nothing when zlib fails.
inline std::optional<std::string> inflateRawWithZlib(std::string_view data, std::size_t sizeHint) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    std::string out(std::max<std::size_t>(sizeHint, 1024), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == out.size()) out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_out != 0) break;
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

struct File {
    std::string name;
    std::string data;  // as stored in the archive (already compressed for method 8)
    std::uint16_t method = 0;
    std::uint32_t uncompressedSize = 0;
    // A Unix mode (type and permissions) recorded for the entry; 0: none.
    std::uint32_t unixMode = 0;
};

// A stored entry.
inline File stored(std::string name, std::string content) {
    const auto size = static_cast<std::uint32_t>(content.size());
    return File{std::move(name), std::move(content), 0, size};
}

// A deflated entry.
inline File deflated(std::string name, std::string_view content) {
    return File{std::move(name), deflateRaw(content), 8, static_cast<std::uint32_t>(content.size())};
}

// An archive of local headers and data, then the central directory, then
// the end record with `comment` after it. `directory` lets a test point
// records anywhere: by default one record per file at its own header.
struct Record {
    std::size_t file;  // index into the files
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> compressedSize;
};

inline std::string archive(const std::vector<File>& files, std::string_view comment = {},
                           std::optional<std::vector<Record>> directory = std::nullopt) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const File& f : files) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);  // version
        put16(out, 0);   // flags
        put16(out, f.method);
        put32(out, 0);  // time and date
        put32(out, 0);  // CRC-32: the reader verifies none
        put32(out, static_cast<std::uint32_t>(f.data.size()));
        put32(out, f.uncompressedSize);
        put16(out, static_cast<std::uint32_t>(f.name.size()));
        put16(out, 4);  // an extra field the reader must skip
        out += f.name;
        out += std::string_view("\xfe\xca\x00\x00", 4);
        out += f.data;
    }
    if (!directory) {
        directory.emplace();
        for (std::size_t i = 0; i < files.size(); ++i) directory->push_back(Record{i, {}, {}});
    }
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    for (const Record& r : *directory) {
        const File& f = files[r.file];
        put32(out, 0x02014b50);
        put16(out, f.unixMode ? 0x0314 : 20);  // made by: Unix when a mode is given
        put16(out, 20);
        put16(out, 0);
        put16(out, f.method);
        put32(out, 0);
        put32(out, 0);  // CRC-32
        put32(out, r.compressedSize.value_or(static_cast<std::uint32_t>(f.data.size())));
        put32(out, r.uncompressedSize.value_or(f.uncompressedSize));
        put16(out, static_cast<std::uint32_t>(f.name.size()));
        put16(out, 0);  // extra
        put16(out, 3);  // comment
        put16(out, 0);
        put16(out, 0);
        put32(out, f.unixMode << 16);  // external attributes
        put32(out, offsets[r.file]);
        out += f.name;
        out += "c/e";
    }
    const auto directorySize = static_cast<std::uint32_t>(out.size() - directoryStart);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(directory->size()));
    put16(out, static_cast<std::uint32_t>(directory->size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return out;
}

}  // namespace ZipFixture
