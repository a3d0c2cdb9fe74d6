#pragma once
// The content types the open dialog accepts, for the desktop's file
// chooser: a MIME type and the file-name extensions it stands for.

#include <string>
#include <vector>

namespace QuorlatCheck {

struct OpenableType {
    std::string mimeType;
    std::vector<std::string> extensions;  // none for folders

    bool operator==(const OpenableType&) const = default;
};

// In order: folders, zip archives, LaTeX (.tex), BibTeX (.bib), Markdown
// (.md), Word (.docx), PDF and plain text. There is no own entry for .ltx
// and .markdown. Built once, on first use; safe from any thread.
const std::vector<OpenableType>& openableManuscriptTypes();

}  // namespace QuorlatCheck
