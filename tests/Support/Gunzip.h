#pragma once
// A gzip file's content, for tests that read the documents Debian ships
// compressed (zlib serves; the tests link ZLIB::ZLIB).

#include <filesystem>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include "tests/Support/Files.h"

namespace TestSupport {

inline std::string gunzip(const std::string& bytes) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("not gzip");
    return out;
}

// A copy of the document `source` in `folder`, decompressed (and named
// without its .gz) when Debian keeps it as .gz; the copy's path.
inline std::filesystem::path copyUnpacked(const std::filesystem::path& source, const std::filesystem::path& folder) {
    const bool gz = source.extension() == ".gz";
    const std::filesystem::path target = folder / (gz ? source.stem() : source.filename());
    const std::string bytes = readFile(source);
    writeFile(target, gz ? gunzip(bytes) : bytes);
    return target;
}

}  // namespace TestSupport
