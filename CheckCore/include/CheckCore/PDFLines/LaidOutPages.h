#pragma once
// The first pages of PDF files as the folder probe laid them out, kept so
// that reading a file's whole text later takes them instead of laying the
// same pages out a second time. A page keeps what the paper-text pipeline
// reads of a line (its text, box and font size in reading order), not the
// font runs. Each file's pages are handed out once and then forgotten.
// Safe to use from several threads at once.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/PDF/PDFDocument.h"

namespace CheckCore {

class LaidOutPages {
public:
    struct Line {
        std::string text;
        PDF::Rect box;
        double size = 0;  // the font size at the line's middle character
    };
    struct Page {
        PDF::Rect cropBox;
        std::vector<Line> lines;  // in reading order
    };
    // Pages 0, 1, ... of one file; nothing for a page that did not load.
    using Pages = std::vector<std::optional<Page>>;

    // Keeps a file's first pages (replacing what was kept for it).
    void keep(const std::filesystem::path& file, Pages pages);
    // The pages kept for the file, which are forgotten; none when nothing
    // was kept.
    Pages take(const std::filesystem::path& file);
    // How many files have pages kept.
    std::size_t size() const;

private:
    mutable std::mutex lock_;
    std::map<std::filesystem::path, Pages> pages_;
};

}  // namespace CheckCore
