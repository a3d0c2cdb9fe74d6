#include "CheckCore/PDF/PDFDocument.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// MuPDF reports errors by longjmp out of fz_try blocks, which skips C++
// destructors. Every fz_try below therefore lives in a small function that
// handles only plain pointers (declared with fz_var) and returns a plain
// result; C++ objects are built afterwards, outside any fz_try.

namespace CheckCore::PDF {

namespace {

void quiet(void*, const char*) {}

// Glyphs of one run may differ a little in size (MuPDF derives the size from
// the text matrix); a run continues while the size stays this close.
constexpr float runSizeTolerance = 0.25f;

void appendUTF8(std::string& out, int c) {
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    auto u = static_cast<unsigned>(c);
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// Sizes are kept to a tenth of a point: finer digits are noise from the
// text matrix, not typography.
double roundedSize(double size) { return std::round(size * 10.0) / 10.0; }

pdf_document* openPDF(fz_context* ctx, const char* path) {
    pdf_document* doc = nullptr;
    fz_var(doc);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path);
        // A damaged file may open but break on its first real use.
        pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        pdf_drop_document(ctx, doc);
        doc = nullptr;
    }
    return doc;
}

int needsPassword(fz_context* ctx, pdf_document* doc) {
    int locked = 1;
    fz_var(locked);
    fz_try(ctx) {
        locked = pdf_needs_password(ctx, doc);
        // An owner password alone leaves the empty user password valid.
        if (locked && pdf_authenticate_password(ctx, doc, "")) locked = 0;
    }
    fz_catch(ctx) { locked = 1; }
    return locked;
}

int countPages(fz_context* ctx, pdf_document* doc) {
    int n = 0;
    fz_var(n);
    fz_try(ctx) { n = pdf_count_pages(ctx, doc); }
    fz_catch(ctx) { n = 0; }
    return n;
}

// The Info entry as UTF-8 into *out (owned by the document), or 0 when it
// is missing or not a string.
int infoString(fz_context* ctx, pdf_document* doc, pdf_obj* key, const char** out) {
    int found = 0;
    fz_var(found);
    fz_try(ctx) {
        pdf_obj* info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
        pdf_obj* value = pdf_dict_get(ctx, info, key);
        if (pdf_is_string(ctx, value)) {
            *out = pdf_to_text_string(ctx, value);
            found = 1;
        }
    }
    fz_catch(ctx) { found = 0; }
    return found;
}

// The Info entry as a string; nothing when it is missing or not a string.
std::optional<std::string> infoEntry(fz_context* ctx, pdf_document* doc, pdf_obj* key) {
    const char* text = nullptr;
    if (!infoString(ctx, doc, key, &text) || !text) return std::nullopt;
    return std::string(text);
}

// Loads page `index` and its structured text; crop box and page transform
// into *crop and *ctm. Null when the page cannot be read.
fz_stext_page* loadText(fz_context* ctx, pdf_document* doc, int index, fz_rect* crop, fz_matrix* ctm) {
    fz_page* page = nullptr;
    fz_stext_page* text = nullptr;
    fz_var(page);
    fz_var(text);
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->super, index);
        pdf_page_transform(ctx, pdf_page_from_fz_page(ctx, page), crop, ctm);
        fz_stext_options options = {};
        options.flags = 0;  // ligatures expanded, white space normalised, spaces inferred
        text = fz_new_stext_page_from_page(ctx, page, &options);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) {
        fz_drop_stext_page(ctx, text);
        text = nullptr;
    }
    return text;
}

Rect toRect(fz_rect r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }

// Builds one line of glyphs at a time; a line is cut where the gap between
// neighbouring glyphs is wider than a column gutter can be narrow, so text
// of two columns drawn in one go comes out as two lines.
class LineBuilder {
public:
    explicit LineBuilder(std::vector<RawLine>& out) : out_(out) {}

    void add(int c, const fz_rect& box, fz_point origin, fz_font* font, float size) {
        bool isSpace = c == ' ';
        if (!isSpace && haveBox_) {
            double em = std::max<double>(size, 1.0);
            if (box.x0 - line_.box.maxX > splitGap * em) finish();
        }
        if (!isSpace) {
            if (!haveBox_) {
                line_.box = toRect(box);
                line_.baseline = origin.y;
                haveBox_ = true;
            } else {
                line_.box.minX = std::min<double>(line_.box.minX, box.x0);
                line_.box.minY = std::min<double>(line_.box.minY, box.y0);
                line_.box.maxX = std::max<double>(line_.box.maxX, box.x1);
                line_.box.maxY = std::max<double>(line_.box.maxY, box.y1);
            }
        }
        bool sameRun = !line_.runs.empty() && font == runFont_ && std::fabs(size - runSize_) < runSizeTolerance;
        if (line_.runs.empty() || (!sameRun && !isSpace)) {
            closeRun();
            line_.runs.push_back(Run{});
            runFont_ = font;
            runSize_ = size;
        }
        appendUTF8(line_.runs.back().text, c);
        if (!isSpace || sizeCount_ == 0) {
            sizeSum_ += font ? size : 0.0f;
            ++sizeCount_;
        }
    }

    void finish(bool horizontal = true) {
        closeRun();
        if (haveBox_) {
            // Spaces the library put after the last glyph of a cut line.
            while (!line_.runs.empty() && !line_.runs.back().text.empty() && line_.runs.back().text.back() == ' ') {
                line_.runs.back().text.pop_back();
                if (line_.runs.back().text.empty()) line_.runs.pop_back();
            }
            for (const Run& r : line_.runs) line_.text += r.text;
            line_.horizontal = horizontal;
            out_.push_back(std::move(line_));
        }
        line_ = RawLine{};
        haveBox_ = false;
        runFont_ = nullptr;
        runSize_ = 0;
    }

private:
    static constexpr double splitGap = 1.2;  // ems

    void closeRun() {
        if (!line_.runs.empty() && sizeCount_ > 0) line_.runs.back().size = roundedSize(sizeSum_ / sizeCount_);
        sizeSum_ = 0;
        sizeCount_ = 0;
    }

    std::vector<RawLine>& out_;
    RawLine line_;
    bool haveBox_ = false;
    fz_font* runFont_ = nullptr;
    float runSize_ = 0;
    double sizeSum_ = 0;
    int sizeCount_ = 0;
};

// Walks the structured text (no MuPDF call here can throw) and builds the
// lines in PDF space, keeping only glyphs whose centre lies in the crop box.
std::vector<RawLine> collectLines(fz_stext_page* text, fz_matrix toPDF, fz_rect crop) {
    std::vector<RawLine> lines;
    LineBuilder builder(lines);
    const float slack = 0.5f;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            fz_point dir = fz_transform_vector(line->dir, toPDF);
            bool horizontal = line->wmode == 0 && std::fabs(dir.y) < 0.1f * std::fabs(dir.x) && dir.x > 0;
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                fz_rect box = fz_transform_rect(fz_rect_from_quad(ch->quad), toPDF);
                float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
                if (cx < crop.x0 - slack || cx > crop.x1 + slack || cy < crop.y0 - slack || cy > crop.y1 + slack) continue;
                builder.add(ch->c, box, fz_transform_point(ch->origin, toPDF), ch->font, ch->size);
            }
            builder.finish(horizontal);
        }
    }
    return lines;
}

}  // namespace

struct Document::Impl {
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    bool locked = false;
    int pages = 0;

    ~Impl() {
        if (ctx) {
            pdf_drop_document(ctx, doc);
            fz_drop_context(ctx);
        }
    }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

std::unique_ptr<Document> Document::open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    impl->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!impl->ctx) return nullptr;
    // Damaged files make MuPDF print warnings; the caller reports outcomes.
    fz_set_error_callback(impl->ctx, quiet, nullptr);
    fz_set_warning_callback(impl->ctx, quiet, nullptr);
    impl->doc = openPDF(impl->ctx, path.c_str());
    if (!impl->doc) return nullptr;
    impl->locked = needsPassword(impl->ctx, impl->doc) != 0;
    impl->pages = countPages(impl->ctx, impl->doc);
    return std::unique_ptr<Document>(new Document(std::move(impl)));
}

bool Document::isLocked() const { return impl_->locked; }
int Document::pageCount() const { return impl_->pages; }

std::optional<std::string> Document::title() const {
    if (impl_->locked) return std::nullopt;
    return infoEntry(impl_->ctx, impl_->doc, PDF_NAME(Title));
}

std::optional<std::string> Document::subject() const {
    if (impl_->locked) return std::nullopt;
    return infoEntry(impl_->ctx, impl_->doc, PDF_NAME(Subject));
}

std::optional<PageContent> Document::page(int index) const {
    if (impl_->locked || index < 0 || index >= impl_->pages) return std::nullopt;
    fz_rect crop = fz_empty_rect;
    fz_matrix ctm = fz_identity;
    fz_stext_page* text = loadText(impl_->ctx, impl_->doc, index, &crop, &ctm);
    if (!text) return std::nullopt;
    PageContent content;
    content.index = index;
    content.cropBox = toRect(crop);
    content.lines = collectLines(text, fz_invert_matrix(ctm), crop);
    fz_drop_stext_page(impl_->ctx, text);
    return content;
}

}  // namespace CheckCore::PDF
