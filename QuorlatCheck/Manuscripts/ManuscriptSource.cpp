#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Text/FilePaths.h"
#include "QuorlatCheck/Manuscripts/BibliographyCommands.h"
#include "QuorlatSupport/Unicode.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

constexpr int folderScanDepth = 3;

// A whole file as UTF-8; empty when it cannot be read, is no regular file,
// is too large or is not UTF-8.
std::string textOf(const fs::path& file) {
    try {
        return CheckCore::TextFile::utf8(file);
    } catch (const std::exception&) {
        return {};
    }
}

// Lines split at line feeds, empty lines kept, a carriage return before the
// line feed dropped.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) { return trimmed(text, " \t"); }

std::string_view trimmedQuotes(std::string_view text) { return trimmed(trimmedSpacesAndTabs(text), "\"'"); }

std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::size_t componentCount(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void scanInto(const fs::path& folder, int depth, int maxDepth, std::vector<fs::path>& found) {
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        const fs::path item = it->path();
        const std::string name = item.filename().string();
        if (name.starts_with(".") || name == "__MACOSX") continue;
        std::error_code statusError;
        // A link is an item of its own: it is listed, not entered.
        const fs::file_status status = it->symlink_status(statusError);
        if (!statusError && fs::is_directory(status)) {
            if (depth < maxDepth) scanInto(item, depth + 1, maxDepth, found);
            continue;
        }
        found.push_back(item);
    }
}

int latexScore(const fs::path& file) {
    const std::string text = ManuscriptSource::strippingLaTeXComments(textOf(file));
    int score = 0;
    if (text.find("\\documentclass") != std::string::npos) score += 2;
    if (text.find("\\begin{document}") != std::string::npos) score += 1;
    return score;
}

std::vector<fs::path> withExtensions(const std::vector<fs::path>& files,
                                     std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> out;
    for (const fs::path& file : files) {
        const std::string extension = ManuscriptSource::extension(file);
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) out.push_back(file);
    }
    return out;
}

std::vector<fs::path> shallowestFirst(std::vector<fs::path> files) {
    std::stable_sort(files.begin(), files.end(), ManuscriptSource::shallowerFirst);
    return files;
}

}  // namespace

const std::unordered_map<std::string, ManuscriptSource::Kind>& ManuscriptSource::kindByExtension() {
    static const std::unordered_map<std::string, Kind> table{
        {"tex", Kind::latex},         {"ltx", Kind::latex}, {"md", Kind::markdown},
        {"markdown", Kind::markdown}, {"docx", Kind::word}, {"pdf", Kind::pdf},
    };
    return table;
}

std::optional<ManuscriptSource::Kind> ManuscriptSource::kindOf(const fs::path& file) {
    const auto found = kindByExtension().find(extension(file));
    if (found == kindByExtension().end()) return std::nullopt;
    return found->second;
}

std::string ManuscriptSource::extension(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return QuorlatSupport::lowercased(std::string_view(name).substr(dot + 1));
}

std::vector<fs::path> ManuscriptSource::scan(const fs::path& folder, int maxDepth) {
    std::vector<fs::path> found;
    if (maxDepth >= 1) scanInto(folder, 1, maxDepth, found);
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

std::optional<fs::path> ManuscriptSource::latexMain(const std::vector<fs::path>& candidates) {
    if (candidates.empty()) return std::nullopt;
    std::vector<int> scores;
    scores.reserve(candidates.size());
    for (const fs::path& candidate : candidates) scores.push_back(latexScore(candidate));
    const int best = *std::max_element(scores.begin(), scores.end());
    std::vector<fs::path> kept;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (scores[i] == best) kept.push_back(candidates[i]);
    for (const fs::path& file : kept)
        if (QuorlatSupport::lowercased(file.filename().string()) == "main.tex") return file;
    return shallowestFirst(kept).front();
}

std::string ManuscriptSource::strippingLaTeXComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool first = true;
    for (std::string_view line : linesOf(text)) {
        if (!first) out += '\n';
        first = false;
        std::size_t cut = line.size();
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && (i == 0 || line[i - 1] != '\\')) {
                cut = i;
                break;
            }
        }
        out.append(line.substr(0, cut));
    }
    return out;
}

std::vector<fs::path> ManuscriptSource::latexBibliographies(std::string_view text, const fs::path& mainFolder,
                                                            const fs::path& root) {
    const std::string stripped = strippingLaTeXComments(text);
    std::vector<fs::path> kept;
    std::set<fs::path> seen;
    for (std::string name : BibliographyCommands::names({stripped})) {
        if (!QuorlatSupport::lowercased(name).ends_with(".bib")) name += ".bib";
        const fs::path file = (mainFolder / fs::path(name)).lexically_normal();
        if (!isRegularFile(file) || !CheckCore::FilePaths::isInside(file, root)) continue;
        if (seen.insert(file).second) kept.push_back(file);
    }
    return kept;
}

std::vector<std::string> ManuscriptSource::yamlBibliographies(std::string_view text) {
    std::vector<std::string> names;
    if (!text.starts_with("---")) return names;
    const std::vector<std::string_view> lines = linesOf(text);
    if (lines.size() < 2) return names;
    auto add = [&names](std::string_view piece) {
        const std::string_view name = trimmedQuotes(piece);
        if (!name.empty()) names.emplace_back(name);
    };
    bool inList = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = trimmedSpacesAndTabs(lines[i]);
        if (line == "---" || line == "...") break;
        if (line.starts_with("bibliography:")) {
            const std::string_view value = trimmedSpacesAndTabs(line.substr(13));
            inList = value.empty();
            if (!inList)
                for (std::string_view piece : splitDroppingEmpty(trimmed(value, "[]"), ',')) add(piece);
            continue;
        }
        if (inList && line.starts_with("- ")) {
            add(line.substr(2));
            continue;
        }
        inList = false;
    }
    return names;
}

bool ManuscriptSource::shallowerFirst(const fs::path& a, const fs::path& b) {
    const std::size_t ca = componentCount(a);
    const std::size_t cb = componentCount(b);
    if (ca != cb) return ca < cb;
    return a.native() < b.native();
}

std::vector<fs::path> ManuscriptSource::namedBibliographies(Kind kind, const fs::path& main) {
    const fs::path folder = main.parent_path();
    if (kind == Kind::latex) return latexBibliographies(textOf(main), folder, folder);
    std::vector<fs::path> bibs;
    if (kind != Kind::markdown) return bibs;
    for (const std::string& name : yamlBibliographies(textOf(main))) {
        const fs::path file = folder / fs::path(name);
        if (isRegularFile(file) && CheckCore::FilePaths::isInside(file, folder)) bibs.push_back(file);
    }
    return bibs;
}

ManuscriptSource ManuscriptSource::fromFolder(const fs::path& folder) {
    const std::vector<fs::path> files = scan(folder, folderScanDepth);
    const std::vector<fs::path> allBibs = withExtensions(files, {"bib"});

    const std::vector<fs::path> latex = withExtensions(files, {"tex", "ltx"});
    if (std::optional<fs::path> main = latexMain(latex)) {
        std::vector<fs::path> bibs = latexBibliographies(textOf(*main), main->parent_path(), folder);
        if (bibs.empty()) bibs = allBibs;
        return ManuscriptSource{Kind::latex, *main, std::move(bibs), folder};
    }

    const std::vector<fs::path> markdown = shallowestFirst(withExtensions(files, {"md", "markdown"}));
    if (!markdown.empty()) {
        const fs::path& main = markdown.front();
        std::vector<fs::path> bibs;
        for (const std::string& name : yamlBibliographies(textOf(main))) {
            const fs::path file = main.parent_path() / fs::path(name);
            if (isRegularFile(file) && CheckCore::FilePaths::isInside(file, folder)) bibs.push_back(file);
        }
        if (bibs.empty()) bibs = allBibs;
        return ManuscriptSource{Kind::markdown, main, std::move(bibs), folder};
    }

    for (const auto& [extension, kind] : {std::pair{"docx", Kind::word}, std::pair{"pdf", Kind::pdf}}) {
        const std::vector<fs::path> found = shallowestFirst(withExtensions(files, {extension}));
        if (!found.empty()) return ManuscriptSource{kind, found.front(), allBibs, folder};
    }
    throw QuorlatSupport::Error<Failure>(Failure::emptyFolder,
                                         "no LaTeX, Markdown, Word or PDF file in " + folder.string());
}

ManuscriptSource ManuscriptSource::fromFiles(const std::vector<fs::path>& files) {
    const std::vector<fs::path> bibs = withExtensions(files, {"bib"});
    for (const Kind kind : QuorlatSupport::allCases<Kind>()) {
        for (const fs::path& file : files)
            if (kindOf(file) == kind)
                return ManuscriptSource{kind, file, bibs.empty() ? namedBibliographies(kind, file) : bibs,
                                        std::nullopt};
    }
    throw QuorlatSupport::Error<Failure>(Failure::noManuscript,
                                         "none of the files is a LaTeX, Markdown, Word or PDF file");
}

}  // namespace QuorlatCheck
