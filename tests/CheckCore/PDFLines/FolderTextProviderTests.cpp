// The folder text provider: which text a located PDF gives (structured
// paper-text file, the PDF's text layer, or "no_reader"), the reasons of
// unreadable PDFs, and the cache shared between threads: each PDF is read
// once, and the lock is not held while a file is read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "QuorlatSupport/Json.h"
#include "tests/CheckCore/PDFLines/TestPDF.h"

using namespace CheckCore;
namespace fs = std::filesystem;

namespace {

const std::string sentence = "The measured river discharge rose by twelve percent during the spring floods.";

std::string textPDF(int pages) {
    TestPDF::Document doc;
    for (int p = 0; p < pages; ++p) {
        std::string content;
        for (int i = 0; i < 20; ++i) content += TestPDF::text(72, 700 - 12 * i, sentence);
        doc.pages.push_back(TestPDF::Page{content});
    }
    return TestPDF::write(doc);
}

std::string astDocument(const std::string& text) {
    QuorlatSupport::Json doc;
    doc["schemaVersion"] = 4;
    doc["blocks"] = QuorlatSupport::Json::array({QuorlatSupport::Json{{"kind", "paragraph"}, {"text", text}}});
    return doc.dump();
}

Reference byKey(std::string key) {
    Reference r;
    r.key = std::move(key);
    return r;
}

PDFFolderIndex indexOf(const fs::path& folder) {
    return PDFFolderIndex(folder, [](const fs::path&) { return std::nullopt; });
}

}  // namespace

TEST(FolderTextProvider, PrefersTheStructuredTextThenThePDFThenNoReader) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path pdfs = tmp / "pdfs", asts = tmp / "asts";
    fs::create_directories(pdfs);
    fs::create_directories(asts);
    const std::string astText = "Structured text of the paper. " + std::string(220, 'x');
    TestPDF::save(pdfs / "good.v2.pdf", "not a PDF: opening it would give cannot_open");
    TestPDF::save(asts / "good.v2.ast.json", astDocument(astText));  // only the last extension goes
    TestPDF::save(pdfs / "bad.pdf", textPDF(1));
    TestPDF::save(asts / "bad.ast.json", R"({"schemaVersion": 5, "blocks": []})");
    TestPDF::save(pdfs / "plain.pdf", textPDF(1));

    struct Case {
        const char* key;
        std::optional<fs::path> astFolder;
        bool fallback;
        PaperText::Source source;
        std::optional<std::string> unreadable;
    };
    const Case cases[] = {
        {"good.v2", asts, false, PaperText::Source::quorlat, std::nullopt},
        {"good.v2", asts, true, PaperText::Source::quorlat, std::nullopt},
        {"bad", asts, true, PaperText::Source::pdfkit, std::nullopt},
        {"bad", asts, false, PaperText::Source::given, "no_reader"},
        {"plain", asts, false, PaperText::Source::given, "no_reader"},
        {"plain", std::nullopt, true, PaperText::Source::pdfkit, std::nullopt},
        {"plain", std::nullopt, false, PaperText::Source::given, "no_reader"},
    };
    for (const Case& c : cases) {
        FolderTextProvider provider(indexOf(pdfs), std::nullopt, std::nullopt, c.astFolder, c.fallback);
        const std::optional<PaperText> text = provider.text(byKey(c.key));
        ASSERT_TRUE(text) << c.key;
        EXPECT_EQ(text->source, c.source) << c.key << " fallback " << c.fallback;
        EXPECT_EQ(text->unreadable, c.unreadable) << c.key << " fallback " << c.fallback;
        if (c.unreadable) {
            EXPECT_EQ(text->pageCount, 0);
            EXPECT_TRUE(text->paragraphs.empty());
        } else {
            ASSERT_FALSE(text->paragraphs.empty()) << c.key;
            const std::string& first = text->paragraphs.front().text;
            if (c.source == PaperText::Source::quorlat) {
                EXPECT_EQ(first, astText);
            } else {
                EXPECT_NE(first.find("river discharge"), std::string::npos) << first;
            }
        }
    }
}

TEST(FolderTextProvider, AStructuredTextLinkedFromOutsideItsFolderIsNotRead) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path pdfs = tmp / "pdfs", asts = tmp / "asts";
    fs::create_directories(pdfs);
    fs::create_directories(asts);
    TestPDF::save(pdfs / "p.pdf", textPDF(1));
    TestPDF::save(tmp / "elsewhere.ast.json", astDocument(std::string(250, 'y')));
    fs::create_symlink(tmp / "elsewhere.ast.json", asts / "p.ast.json");
    FolderTextProvider provider(indexOf(pdfs), std::nullopt, std::nullopt, asts, true);
    EXPECT_EQ(provider.text(byKey("p"))->source, PaperText::Source::pdfkit);
}

TEST(FolderTextProvider, UnreadablePDFsKeepTheirReasons) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path pdfs = tmp / "pdfs";
    fs::create_directories(pdfs);
    TestPDF::save(pdfs / "garbage.pdf", "These are plain notes, not a PDF at all.\n");
    TestPDF::save(pdfs / "empty.pdf", "");
    TestPDF::save(pdfs / "scan.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{TestPDF::imageOnly()}}, std::nullopt, std::nullopt}));
    TestPDF::save(tmp / "plain.pdf", textPDF(2));
    const bool haveQpdf = TestPDF::run("qpdf --encrypt secret owner 256 -- " + (tmp / "plain.pdf").string() + " " +
                                       (pdfs / "locked.pdf").string());

    struct Case {
        const char* key;
        const char* reason;
    };
    std::vector<Case> cases{{"garbage", "cannot_open"}, {"empty", "cannot_open"}, {"scan", "no_text_layer"}};
    if (haveQpdf) cases.push_back({"locked", "encrypted"});
    FolderTextProvider provider(indexOf(pdfs), std::nullopt, std::nullopt, std::nullopt, true);
    for (const Case& c : cases) {
        const std::optional<PaperText> first = provider.text(byKey(c.key));
        ASSERT_TRUE(first) << c.key;
        EXPECT_EQ(first->unreadable, c.reason) << c.key;
        EXPECT_EQ(provider.text(byKey(c.key))->unreadable, c.reason) << c.key << " (cached)";
    }
    EXPECT_EQ(provider.readSeconds().size(), cases.size());
}

// Counts reads per PDF; a read of a "slow" PDF waits until the test opens
// the gate.
class WatchedProvider : public FolderTextProvider {
public:
    using FolderTextProvider::FolderTextProvider;

    std::map<fs::path, int> reads() const {
        std::lock_guard guard(mutex_);
        return reads_;
    }
    void waitForSlowRead() {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [&] { return slowStarted_; });
    }
    void openGate() {
        {
            std::lock_guard guard(mutex_);
            gateOpen_ = true;
        }
        changed_.notify_all();
    }

protected:
    PaperText read(const fs::path& pdf) const override {
        {
            std::unique_lock guard(mutex_);
            ++reads_[pdf];
            if (pdf.filename() == "slow.pdf") {
                slowStarted_ = true;
                changed_.notify_all();
                changed_.wait(guard, [&] { return gateOpen_; });
            }
        }
        return FolderTextProvider::read(pdf);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::map<fs::path, int> reads_;
    mutable bool slowStarted_ = false;
    bool gateOpen_ = false;
};

TEST(FolderTextProvider, EightThreadsReadEachPDFOnceAndTheLockIsFreeDuringReads) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path pdfs = tmp / "pdfs";
    fs::create_directories(pdfs);
    TestPDF::save(pdfs / "slow.pdf", textPDF(1));
    TestPDF::save(pdfs / "quick.pdf", textPDF(1));
    WatchedProvider provider(indexOf(pdfs), std::nullopt, std::nullopt, std::nullopt, true);

    std::vector<std::future<std::optional<PaperText>>> slow;
    for (int i = 0; i < 8; ++i)
        slow.push_back(std::async(std::launch::async, [&] { return provider.text(byKey("slow")); }));
    provider.waitForSlowRead();

    // While slow.pdf is being read, another PDF is read and answered: the
    // provider's lock is not held by the reader. (A wait with a limit keeps
    // a regression from hanging the suite.)
    auto quick = std::async(std::launch::async, [&] {
        provider.text(byKey("quick"));
        return provider.text(byKey("quick"));
    });
    const bool quickDone = quick.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    provider.openGate();
    ASSERT_TRUE(quickDone) << "the lock was held during a read";
    EXPECT_TRUE(quick.get());

    std::optional<PaperText> first;
    for (auto& f : slow) {
        std::optional<PaperText> t = f.get();
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->unreadable);
        if (!first) first = t;
        EXPECT_EQ(t->paragraphs, first->paragraphs);
    }
    const std::map<fs::path, int> reads = provider.reads();
    EXPECT_EQ(reads.at(pdfs / "slow.pdf"), 1);
    EXPECT_EQ(reads.at(pdfs / "quick.pdf"), 1);
    EXPECT_EQ(provider.readSeconds().size(), 2u);
}

TEST(FolderTextProvider, ReferencesThatLocateOnePDFShareItsCachedText) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path pdfs = tmp / "pdfs";
    fs::create_directories(pdfs);
    TestPDF::save(pdfs / "Smith2020.pdf", textPDF(1));
    WatchedProvider provider(indexOf(pdfs), std::nullopt, std::nullopt, std::nullopt, true);

    Reference viaFile = byKey("other");
    viaFile.file = "papers/smith2020.PDF";
    const std::optional<PaperText> a = provider.text(byKey("smith2020"));
    const std::map<fs::path, double> timesAfterFirst = provider.readSeconds();
    const std::optional<PaperText> b = provider.text(viaFile);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->paragraphs, b->paragraphs);
    EXPECT_EQ(provider.reads().at(pdfs / "Smith2020.pdf"), 1);
    EXPECT_EQ(provider.readSeconds(), timesAfterFirst);
    EXPECT_EQ(provider.pdfURL(viaFile), pdfs / "Smith2020.pdf");

    // No located PDF: no text, nothing timed.
    EXPECT_FALSE(provider.text(byKey("absent")));
    EXPECT_FALSE(provider.pdfURL(byKey("absent")));
    EXPECT_EQ(provider.readSeconds(), timesAfterFirst);
}
