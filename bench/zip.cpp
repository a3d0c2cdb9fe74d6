// The DEFLATE decoder beside zlib, and Word manuscripts read per second.
//
// Inflate corpus: every gzip member Debian installs under /usr/share/doc
// (the DEFLATE data after the gzip header), decoded whole by each side.
// After the Google Benchmark runs, the two sides are timed again in
// alternating pairs and the median of the pairs' ratios is printed (our
// time / zlib's time; the goal is at most 2).
//
// Word manuscripts: a generated .docx of 400 paragraphs, each sentence
// citing through a Zotero field, with footnotes, read into claims.
// Usage: build/bin/bench-zip [--benchmark_filter=...] [--pairs=N]

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Readers/Inflate.h"
#include "ZipFixture.h"  // tests/Support: archives made for tests

namespace fs = std::filesystem;

namespace {

// One corpus entry: the raw DEFLATE bytes cut out of a gzip file, and the size our decoder
// produced for them. That size later sets zlib's output buffer and is passed to our decoder as its
// expected size.
struct Stream {
    std::string data;      // raw DEFLATE
    std::size_t size = 0;  // decoded size
};

// in and out sum the compressed and decoded bytes over the kept streams. out feeds the
// bytes-per-second figures of both inflate benchmarks and of the final report.
struct Corpus {
    std::vector<Stream> streams;
    std::size_t in = 0, out = 0;
};

const Corpus& corpus() {
    // Built on first use, once per process, and then kept. main calls corpus() before
    // RunSpecifiedBenchmarks, so the directory scan happens outside the timed runs.
    static const Corpus c = [] {
        Corpus c;
        std::error_code ec;
        // With the error_code overloads, a failure while walking ends the loop instead of
        // throwing. skip_permission_denied passes over directories that cannot be opened.
        for (auto it =
                 fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() != ".gz" || !it->is_regular_file(ec)) continue;
            std::ifstream f(it->path(), std::ios::binary);
            const std::string gz((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            // 18 bytes is the fixed 10-byte gzip header plus the 8-byte trailer. Anything shorter,
            // or without the gzip magic bytes, is skipped.
            if (gz.size() < 18 || gz[0] != '\x1f' || gz[1] != '\x8b') continue;
            const unsigned flags = static_cast<unsigned char>(gz[3]);
            std::size_t p = 10;
            // The FEXTRA flag adds a field whose two-byte little-endian length starts at offset
            // 10, so p moves past those two bytes and then the length. The 18-byte minimum keeps
            // offsets 10 and 11 in range.
            if (flags & 4) p += 2 + (static_cast<unsigned char>(gz[p]) | (static_cast<unsigned char>(gz[p + 1]) << 8));
            // FNAME and FCOMMENT are zero-terminated. When find meets no terminator it returns
            // npos, and npos + 1 wraps p to 0.
            if (flags & 8) p = gz.find('\0', p) + 1;
            if (flags & 16) p = gz.find('\0', p) + 1;
            // FHCRC adds a two-byte header checksum before the DEFLATE data.
            if (flags & 2) p += 2;
            // Catches a p that wrapped to 0, and a header that runs to the end of the file, which
            // leaves no DEFLATE data to decode.
            if (p == 0 || p >= gz.size()) continue;
            // The first member's decoded size (a file of several members
            // gives its first); a stream our decoder refuses is left out.
            Stream s{gz.substr(p), 0};
            try {
                // Decoding once here both measures the decoded size and drops any stream our
                // decoder throws on. The timed loops therefore only see streams it accepts.
                s.size = CheckCore::Inflate::inflate(s.data, 0, CheckCore::Inflate::maxOutputSize).size();
            } catch (const std::exception&) {
                continue;
            }
            c.in += s.data.size();
            c.out += s.size;
            c.streams.push_back(std::move(s));
        }
        return c;
    }();
    return c;
}

// Returns the sum of decoded sizes, so main can compare it with zlib's total and the work is not
// optimised away.
std::size_t inflateOurs() {
    std::size_t total = 0;
    for (const Stream& s : corpus().streams)
        total += CheckCore::Inflate::inflate(s.data, s.size, CheckCore::Inflate::maxOutputSize).size();
    return total;
}

// zlib into a string of the decoded size, as our decoder returns one.
std::size_t inflateZlib() {
    std::size_t total = 0;
    for (const Stream& s : corpus().streams) {
        std::string out(s.size, '\0');
        z_stream z{};
        // A negative window-bits value makes zlib read raw DEFLATE with no zlib or gzip wrapper,
        // which matches the bytes cut out above. 15 is the largest window.
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data.data()));
        z.avail_in = static_cast<uInt>(s.data.size());
        // The buffer holds exactly the size our decoder produced, so a single Z_FINISH call can
        // decode the whole stream.
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        // total_out counts what zlib actually wrote. main compares the sum with inflateOurs().
        total += z.total_out;
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    return total;
}

void BM_InflateOurs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(inflateOurs());
    // The bytes counted are decoded bytes, so the reported rate is output throughput. For example,
    // 40 MB decoded per iteration over 100 iterations counts 4 GB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().out));
}

void BM_InflateZlib(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(inflateZlib());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().out));
}

const std::string& wordFile() {
    static const std::string file = [] {
        // Wraps text in a run whose spaces are preserved.
        auto run = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
        // Each citation is a complex field: begin marker, instruction text holding the citation
        // JSON (its quotes escaped as &quot; inside the XML), separate marker, displayed text, end
        // marker. Because of k % 97, the cited items repeat every 97 ids.
        auto field = [&](int k) {
            return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> ADDIN "
                   "ZOTERO_ITEM CSL_CITATION {&quot;citationItems&quot;:[{&quot;id&quot;:" +
                   std::to_string(k) + ",&quot;uris&quot;:[&quot;http://zotero.org/users/1/items/K" +
                   std::to_string(k % 97) + "&quot;],&quot;itemData&quot;:{&quot;title&quot;:&quot;Paper " +
                   std::to_string(k % 97) + "&quot;,&quot;DOI&quot;:&quot;10.1000/b" + std::to_string(k % 97) +
                   "&quot;,&quot;issued&quot;:{&quot;date-parts&quot;:[[2020]]},&quot;author&quot;:[{&quot;family&quot;"
                   ":"
                   "&quot;Doe&quot;,&quot;given&quot;:&quot;Jane&quot;}]}}]} </w:instrText></w:r><w:r><w:fldChar "
                   "w:fldCharType=\"separate\"/></w:r>" +
                   run("(Doe 2020)") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
        };
        const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        std::string body, notes;
        // Each paragraph cites twice, through fields k and k + 1, so the 400 paragraphs hold 800
        // fields.
        for (int k = 0; k < 400; ++k)
            body += "<w:p>" + run("Treatment " + std::to_string(k) + " lowered the rate by 12% in the trial ") +
                    field(k) + run(". Later work confirmed it ") + field(k + 1) + run(".") + "</w:p>";
        // Forty footnotes, with ids from 1 to 40, each citing through one field.
        for (int k = 0; k < 40; ++k)
            notes += "<w:footnote w:id=\"" + std::to_string(k + 1) + "\"><w:p>" + run("See also the review ") +
                     field(k) + run(".") + "</w:p></w:footnote>";
        return ZipFixture::archive(
            {ZipFixture::deflated("word/document.xml",
                                  "<w:document " + ns + "><w:body>" + body + "</w:body></w:document>"),
             ZipFixture::deflated("word/footnotes.xml", "<w:footnotes " + ns + ">" + notes + "</w:footnotes>")});
    }();
    return file;
}

void BM_DocxManuscript(benchmark::State& state) {
    std::size_t claims = 0;
    for (auto _ : state) {
        // Every iteration parses the whole archive from the cached bytes, with the file name
        // passed beside the contents.
        const auto m = CheckCore::DocxReader{}.read(wordFile(), "paper.docx");
        claims = m.claims.size();
        benchmark::DoNotOptimize(claims);
    }
    state.SetItemsProcessed(state.iterations());
    // The claim count from the last iteration is reported as a counter, so a change in what the
    // reader finds shows next to the timing.
    state.counters["claims"] = static_cast<double>(claims);
    state.counters["bytes"] = static_cast<double>(wordFile().size());
}

}  // namespace

// MinTime(3) makes each inflate benchmark run for at least three seconds.
BENCHMARK(BM_InflateOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DocxManuscript)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    int pairs = 5;
    std::vector<char*> rest;
    // The loop starts at 0 so argv[0] stays in rest, since benchmark::Initialize expects the
    // program name first. The --pairs= argument is taken out, so Google Benchmark never sees it.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            pairs = std::max(1, std::atoi(argv[i] + 8));
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    const Corpus& c = corpus();
    std::printf("inflate corpus: %zu gzip members, %.1f MB compressed, %.1f MB decoded\n", c.streams.size(), c.in / 1e6,
                c.out / 1e6);
    // With no gzip members found there is nothing to time or compare, so the program exits with
    // status 1.
    if (c.streams.empty()) return 1;
    benchmark::RunSpecifiedBenchmarks();

    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, ours, zlib;
    // Each pair times our decoder and then zlib back to back, so a shift in machine speed weighs
    // on both halves of a ratio alike.
    for (int p = 0; p < pairs; ++p) {
        const auto t0 = Clock::now();
        const std::size_t a = inflateOurs();
        const auto t1 = Clock::now();
        const std::size_t b = inflateZlib();
        const auto t2 = Clock::now();
        // The two totals must agree, or the two timings measured different work.
        if (a != b) {
            std::printf("the two sides decoded different sizes (%zu, %zu)\n", a, b);
            return 1;
        }
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        zlib.push_back(std::chrono::duration<double>(t2 - t1).count());
        ratios.push_back(ours.back() / zlib.back());
    }
    // Takes a copy and returns the element at size / 2, which is the upper middle for an even
    // count: sorted {1.0, 1.2, 1.5, 1.9} gives 1.5.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Each rate divides decoded megabytes by the median seconds: 80 MB in 0.2 s gives 400 MB/s.
    // The ratio is the median of the per-pair ratios, not the quotient of the two medians.
    std::printf(
        "inflate: ours %.0f MB/s, zlib %.0f MB/s (medians of %d runs); time ratio ours/zlib %.2f (goal: at most 2)\n",
        c.out / 1e6 / median(ours), c.out / 1e6 / median(zlib), pairs, median(ratios));
    return 0;
}
