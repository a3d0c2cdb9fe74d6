#pragma once
// A small C++ interface to the PDF library (MuPDF), built as its own shared
// library: open a file, its lock state, page count and metadata, and per page
// its crop box and the text lines the library found, each with its box and its
// runs of uniform font. Geometry is PDF page space in points (origin at the
// lower left, y growing upwards). Lines come in the order the library returns
// them, which is the order the text was drawn in; putting them into reading
// order is the caller's business.
//
// Only a page's own content is read: its annotations and links (which text
// does not need and which a damaged file can make very slow to resolve) are
// never loaded. Pages are found by walking the page tree's /Kids; the /Count
// a file states is not trusted.
//
// Reading one document has a time budget, counted from opening it. Once it is
// spent, a page being read is abandoned and no further page is read;
// `isOverBudget()` tells the caller that what it got is incomplete.
//
// A Document owns its own library context, so one Document must be used from
// one thread at a time; separate Documents may be used on separate threads.
// Nothing here throws: failures show up as empty results.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define QUORLAT_PDF_API __attribute__((visibility("default")))

namespace CheckCore::PDF {

struct QUORLAT_PDF_API Rect {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    bool operator==(const Rect&) const = default;
};

// One stretch of a line set in one font at one size.
struct QUORLAT_PDF_API Run {
    std::string text;  // UTF-8
    double size = 0;   // point size; 0 when the glyphs carry no font
    bool operator==(const Run&) const = default;
};

// A line as the library found it: the characters of one baseline drawn in
// one go (spaces the library inferred from gaps included).
struct QUORLAT_PDF_API RawLine {
    std::string text;        // UTF-8, the concatenation of the runs' texts
    Rect box;                // union of the glyph boxes
    double baseline = 0;     // y of the first glyph's origin
    bool horizontal = true;  // baseline runs left to right
    std::vector<Run> runs;   // never empty for a line with text
};

struct QUORLAT_PDF_API PageContent {
    int index = 0;  // 0-based
    Rect cropBox;   // the crop box (clipped to the media box), PDF space
    std::vector<RawLine> lines;
};

class QUORLAT_PDF_API Document {
public:
    // How long reading one document may take unless the caller says otherwise.
    static constexpr std::chrono::milliseconds defaultTimeBudget{20'000};

    // Opens a PDF file; nothing when the file does not open as a PDF. The
    // time budget starts now.
    static std::unique_ptr<Document> open(const std::string& path,
                                          std::chrono::milliseconds timeBudget = defaultTimeBudget);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // True when a user password is needed to read the pages (a document that
    // only has an owner password opens unlocked).
    bool isLocked() const;
    // The pages the page tree holds (never negative); when the budget ran out
    // while the tree was walked, those found until then.
    int pageCount() const;
    // The Info dictionary's entries, when they are strings (decoded to UTF-8).
    std::optional<std::string> title() const;
    std::optional<std::string> subject() const;
    // The page's crop box and text; nothing when the page cannot be loaded
    // (out of range, broken, the document is locked, or the time budget ran
    // out while or before reading it).
    std::optional<PageContent> page(int index) const;
    // True once reading took longer than the time budget (opening included):
    // from then on page() gives nothing.
    bool isOverBudget() const;

    // Called with the file's path and the page's index each time page()
    // lays a page out, from the thread that asked; none by default. For
    // tests that count how often pages are laid out; set it while no
    // document is being read.
    using PageObserver = void (*)(const std::string& path, int index);
    static void observePages(PageObserver observer);

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace CheckCore::PDF
