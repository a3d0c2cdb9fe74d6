/*
 * Reads a PDF's text layer page by page through PDF::Document, putting each page's raw lines into
 * reading order, and turns them into positioned lines (PDFLines), a probe of the first two pages'
 * text for the folder index, or paper text assembled by PDFLineText::LineCollector. The overloads
 * that take a path open the document with a time budget and answer "cannot_open" or "encrypted"
 * before reading. Results from a run that goes over budget are dropped for tookTooLong, keeping
 * only the page count. The probe can hand its laid-out pages to a LaidOutPages, and the paperText
 * overload taking kept pages reuses them rather than reading those pages again.
 */
#include "CheckCore/PDFLines/PDFKitText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "CheckCore/PDFLines/PDFLineText.h"
#include "CheckCore/PDFLines/ReadingOrder.h"
#include "QuorlatSupport/UTF8.h"

namespace CheckCore {

namespace {

// A stretch that holds nothing but citation numbers: digits, with commas,
// dashes and brackets between them ("2", "[2],", "3–5").
bool isCitationNumbers(std::string_view text) {
    // Records that at least one digit was seen, so "[]," or "–" alone are not citation numbers,
    // while "[2]," and "3–5" are.
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (text.substr(i).starts_with("\u2013")) {
            i += std::string_view("\u2013").size() - 1;
        } else if (std::string_view(" ,-[]()").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

// The point size of the font at the line's middle character; the box
// height / 1.2 when the line has no text or no font there. When that
// character stands in a stretch of citation numbers set in another size
// that holds under half of the line's characters (a citation number set
// small in the middle of a body line: "LATEX please consult Lamport[2],
// Goossens"), the size of most of the line's characters.
double middleSize(const PDF::RawLine& line) {
    // Fallback size, used when the line is empty, the middle falls beyond all runs, or a run has
    // no size.
    double size = line.box.height() / 1.2;
    std::size_t length = QuorlatSupport::UTF8::utf16Length(line.text);
    if (length < 1) return size;
    // The middle index counts UTF-16 units, as the run lengths below do: length 7 gives 3, length
    // 1 gives 0.
    std::size_t at = std::min(length / 2, length - 1);
    std::size_t start = 0;
    const PDF::Run* middle = nullptr;
    for (const PDF::Run& run : line.runs) {
        std::size_t end = start + QuorlatSupport::UTF8::utf16Length(run.text);
        // The first run whose running end passes the middle index holds the middle character; if
        // the runs' text is shorter than the line's, none does and the fallback is returned.
        if (at < end) {
            middle = &run;
            break;
        }
        start = end;
    }
    if (!middle) return size;
    const double middleRunSize = middle->size > 0 ? middle->size : size;
    if (!isCitationNumbers(middle->text)) return middleRunSize;
    // Non-blank characters (code points) per size.
    std::map<double, std::size_t> bySize;
    std::size_t total = 0;
    for (const PDF::Run& run : line.runs) {
        std::size_t n = 0;
        for (char c : run.text)
            if (c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        bySize[run.size > 0 ? run.size : size] += n;
        total += n;
    }
    // Example: the middle run "[2]," at 7 pt holds 3 of 40 non-blank characters; 6 < 40, so the
    // size holding most characters (say 10 pt with 37) is returned instead.
    if (2 * bySize[middleRunSize] >= total) return middleRunSize;
    // On equal counts max_element keeps the first, which in the ascending map is the smaller size.
    auto most = std::max_element(bySize.begin(), bySize.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first;
}

// Pages 0 to n-1 in reading order; `visit(pageNumber, crop, lines)` for
// every page the library delivers. Stops when the document's time budget is
// spent.
template <typename Visit>
void readPages(const PDF::Document& document, std::int64_t maxPages, Visit visit) {
    // Clamps to the page count; a zero or negative maxPages reads nothing.
    std::int64_t n = std::min<std::int64_t>(maxPages, document.pageCount());
    // The budget is checked only between pages; callers test isOverBudget afterwards and throw
    // away what was collected.
    for (std::int64_t i = 0; i < n && !document.isOverBudget(); ++i) {
        std::optional<PDF::PageContent> page = document.page(static_cast<int>(i));
        // A page that does not load is skipped, but numbering stays i + 1, so later pages keep
        // their true 1-based numbers.
        if (!page) continue;
        visit(i + 1, page->cropBox, ReadingOrder::lines(std::move(page->lines)));
    }
}

std::vector<PDFLines::Run> runsOf(const PDF::RawLine& line) {
    std::vector<PDFLines::Run> runs;
    runs.reserve(line.runs.size());
    for (const PDF::Run& r : line.runs) runs.push_back(PDFLines::Run{r.text, r.size});
    return runs;
}

PDFLines::Box boxOf(const PDF::Rect& r) {
    // The fifth field is the vertical middle: for minY 100 and height 12 it is 106.
    return PDFLines::Box{r.minX, r.maxX, r.minY, r.maxY, r.minY + r.height() * 0.5, r.width()};
}

// What the paper-text pipeline reads of a page's lines (in reading order).
LaidOutPages::Page laidOut(const PDF::Rect& crop, const std::vector<PDF::RawLine>& lines) {
    LaidOutPages::Page page{crop, {}};
    page.lines.reserve(lines.size());
    for (const PDF::RawLine& raw : lines) page.lines.push_back(LaidOutPages::Line{raw.text, raw.box, middleSize(raw)});
    return page;
}

}  // namespace

PDFLines PDFKitText::lines(const std::string& path, std::int64_t maxPages, bool withRuns,
                           std::chrono::milliseconds timeBudget) {
    std::unique_ptr<PDF::Document> document = PDF::Document::open(path, timeBudget);
    // With no document there is no page count, so 0 is reported.
    if (!document) return PDFLines{0, {}, std::nullopt, std::nullopt, "cannot_open"};
    if (document->isLocked()) return PDFLines{document->pageCount(), {}, std::nullopt, std::nullopt, "encrypted"};
    return lines(*document, maxPages, withRuns);
}

PDFLines PDFKitText::lines(const PDF::Document& document, std::int64_t maxPages, bool withRuns) {
    PDFLines out;
    readPages(document, maxPages, [&](std::int64_t number, const PDF::Rect& crop, std::vector<PDF::RawLine> lines) {
        PDFLines::Page page;
        page.page = number;
        page.width = crop.width();
        page.height = crop.height();
        // The crop origin is stored only when it is not 0, leaving x and y absent for the usual
        // origin; PDFLineText::fragments subtracts them when present.
        if (crop.minX != 0) page.x = crop.minX;
        if (crop.minY != 0) page.y = crop.minY;
        page.lines.reserve(lines.size());
        for (const PDF::RawLine& raw : lines) {
            PDFLines::Line line{raw.text,        raw.box.minX,     raw.box.minY,
                                raw.box.width(), raw.box.height(), middleSize(raw)};
            if (withRuns && !raw.text.empty()) line.runs = runsOf(raw);
            line.exact = boxOf(raw.box);
            page.lines.push_back(std::move(line));
        }
        out.pages.push_back(std::move(page));
    });
    // Pages read before the budget ran out are discarded, not returned partly.
    if (document.isOverBudget()) return PDFLines{document.pageCount(), {}, std::nullopt, std::nullopt, tookTooLong};
    out.title = document.title();
    out.subject = document.subject();
    out.pageCount = document.pageCount();
    return out;
}

std::optional<PDFFolderIndex::Probe> PDFKitText::probe(const std::string& path, std::chrono::milliseconds timeBudget,
                                                       LaidOutPages* keep) {
    std::unique_ptr<PDF::Document> document = PDF::Document::open(path, timeBudget);
    if (!document || document->isLocked()) return std::nullopt;
    std::string leading;
    LaidOutPages::Pages pages;
    // At most the first two pages feed the probe.
    int first = std::min(document->pageCount(), 2);
    for (int i = 0; i < first; ++i) {
        // A page that does not load contributes an empty text.
        std::optional<LaidOutPages::Page> kept;
        if (std::optional<PDF::PageContent> page = document->page(i)) {
            std::vector<PDF::RawLine> lines = ReadingOrder::lines(std::move(page->lines));
            for (std::size_t j = 0; j < lines.size(); ++j) {
                // Lines of a page are joined by newlines.
                if (j > 0) leading += '\n';
                leading += lines[j].text;
            }
            if (keep) kept = laidOut(page->cropBox, lines);
        }
        // Each page, loaded or not, ends with a newline: two pages whose second fails give
        // "a\nb\n\n".
        leading += '\n';
        // An entry, empty for an unloaded page, is pushed for every page, so entry i stands for
        // page i; the kept-pages paperText depends on that alignment.
        if (keep) pages.push_back(std::move(kept));
    }
    // Over budget nothing is returned and keep receives no pages.
    if (document->isOverBudget()) return std::nullopt;
    if (keep) keep->keep(path, std::move(pages));
    return PDFFolderIndex::Probe(std::move(leading), document->subject(), document->title());
}

PaperText PDFKitText::paperText(const std::string& path, std::int64_t maxPages, bool withRuns,
                                std::chrono::milliseconds timeBudget) {
    std::unique_ptr<PDF::Document> document = PDF::Document::open(path, timeBudget);
    if (!document) return PaperText{PaperText::Source::pdfkit, 0, {}, "cannot_open"};
    if (document->isLocked()) return PaperText{PaperText::Source::pdfkit, document->pageCount(), {}, "encrypted"};
    return paperText(*document, maxPages, withRuns);
}

PaperText PDFKitText::paperText(const std::string& path, std::int64_t maxPages, const LaidOutPages::Pages& laidOut,
                                std::chrono::milliseconds timeBudget) {
    std::unique_ptr<PDF::Document> document = PDF::Document::open(path, timeBudget);
    if (!document) return PaperText{PaperText::Source::pdfkit, 0, {}, "cannot_open"};
    if (document->isLocked()) return PaperText{PaperText::Source::pdfkit, document->pageCount(), {}, "encrypted"};
    return paperText(*document, maxPages, laidOut);
}

PaperText PDFKitText::paperText(const PDF::Document& document, std::int64_t maxPages, bool withRuns) {
    // Without runs, an empty kept list makes the kept-pages overload lay out every page afresh.
    if (!withRuns) return paperText(document, maxPages, LaidOutPages::Pages{});
    PDFLineText::LineCollector collector;
    // n, the number of pages asked for and never below 0, is what the collector divides the
    // character total by.
    std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(maxPages, document.pageCount()));
    readPages(document, maxPages, [&](std::int64_t number, const PDF::Rect& crop, std::vector<PDF::RawLine> lines) {
        collector.startPage(number, crop.height());
        for (const PDF::RawLine& raw : lines) {
            // Non-empty lines are rebuilt from their runs, which turns small digit runs into
            // superscript characters; empty lines are passed on and dropped by the collector after
            // trimming.
            if (!raw.text.empty())
                collector.add(PDFLineText::lineText(runsOf(raw)), boxOf(raw.box), middleSize(raw));
            else
                collector.add(raw.text, boxOf(raw.box), middleSize(raw));
        }
    });
    if (document.isOverBudget()) return PaperText{PaperText::Source::pdfkit, document.pageCount(), {}, tookTooLong};
    return collector.paperText(n, PaperText::Source::pdfkit, document.pageCount());
}

PaperText PDFKitText::paperText(const PDF::Document& document, std::int64_t maxPages, const LaidOutPages::Pages& kept) {
    PDFLineText::LineCollector collector;
    std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(maxPages, document.pageCount()));
    for (std::int64_t i = 0; i < n && !document.isOverBudget(); ++i) {
        // A kept page stands for the page as page() gives it; a page that
        // did not load for the probe is skipped as it would be here.
        std::optional<LaidOutPages::Page> fresh;
        const LaidOutPages::Page* page = nullptr;
        // Pages covered by the kept list come from it; later pages are read now.
        if (static_cast<std::size_t>(i) < kept.size()) {
            // An empty entry means the page failed to load during the probe, and it is skipped as
            // a fresh read would skip it.
            if (!kept[static_cast<std::size_t>(i)]) continue;
            page = &*kept[static_cast<std::size_t>(i)];
        } else {
            std::optional<PDF::PageContent> content = document.page(static_cast<int>(i));
            if (!content) continue;
            fresh = laidOut(content->cropBox, ReadingOrder::lines(std::move(content->lines)));
            // fresh owns the page for this iteration, so the pointer stays valid until the lines
            // are added.
            page = &*fresh;
        }
        collector.startPage(i + 1, page->cropBox.height());
        for (const LaidOutPages::Line& line : page->lines) collector.add(line.text, boxOf(line.box), line.size);
    }
    if (document.isOverBudget()) return PaperText{PaperText::Source::pdfkit, document.pageCount(), {}, tookTooLong};
    return collector.paperText(n, PaperText::Source::pdfkit, document.pageCount());
}

}  // namespace CheckCore
