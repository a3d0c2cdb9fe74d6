#include "CheckCore/PDFLines/PDFFolderIndex.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "CheckCore/PDFLines/PDFLineText.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/DOI.h"
#include "CheckCore/Text/FilePaths.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace CheckCore {

namespace {

const QuorlatSupport::Regex& arXivPattern() {
    static const QuorlatSupport::Regex pattern("arXiv:(\\d{4}\\.\\d{4,5})");
    return pattern;
}

namespace fs = std::filesystem;

// The title score looks at no more than this many characters of a text; a
// score of at least this much makes a file a title candidate.
constexpr std::size_t titleScoreCharacters = 4000;
constexpr double titleThreshold = 0.9;
// A title of at most this many words matches only as a run of words in the
// title block: short titles occur inside longer ones.
constexpr std::size_t shortTitleWords = 3;
// The title block holds at most this many lines with text: journal
// headers, the title, the authors and their affiliations.
constexpr std::size_t titleBlockLines = 12;

// A line that opens the abstract or the body, ending the title block: one
// of these headings, with an optional section number, alone on its line or
// followed by punctuation. An abstract heading also counts when its text
// follows on the same line ("Abstract We show..."), except on the block's
// first line, where it may begin a title ("Abstract Interpretation: ...").
const QuorlatSupport::Regex& openingHeading() {
    static const QuorlatSupport::Regex pattern(
        "^\\s*(?:(?:\\d+|[IVXivx]+)\\.?\\s+)?"
        "(?i:abstract|summary|keywords|key words|index terms|introduction|contents|table of contents)"
        "\\s*(?:$|[:.\\-\u2013\u2014])");
    return pattern;
}

const QuorlatSupport::Regex& abstractRunIn() {
    static const QuorlatSupport::Regex pattern("^\\s*(?i:abstract)\\s+\\p{Lu}");
    return pattern;
}

bool opensAbstractOrBody(std::string_view line, bool firstLine) {
    const icu::UnicodeString text = QuorlatSupport::toUnicode(line);
    return openingHeading().contains(text) || (!firstLine && abstractRunIn().contains(text));
}

// A line that opens a reference list: one of the reference headings alone,
// numbers, punctuation and spaces around it aside.
bool opensReferenceList(std::string_view line) {
    std::string lowered = QuorlatSupport::lowercased(line);
    std::size_t start = 0, end = lowered.size();
    auto skippable = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '-';
    };
    while (start < end && skippable(lowered[start])) ++start;
    while (end > start && skippable(lowered[end - 1])) --end;
    const std::string_view heading = std::string_view(lowered).substr(start, end - start);
    for (std::string_view h : PDFLineText::referenceHeadings)
        if (heading == h) return true;
    return false;
}

// Where the leading text's reference list begins: the start of its first
// reference heading line; nothing when it has none.
std::optional<std::size_t> referenceListStart(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end - start <= 40 && opensReferenceList(text.substr(start, end - start))) return start;
        start = end + 1;
    }
    return std::nullopt;
}

// The DOI is printed in the leading text only inside its reference list:
// another work's, cited there.
bool citedOnly(const PDFFolderIndex::Probe& probe, const std::string& doi) {
    const std::optional<std::size_t> list = referenceListStart(probe.leadingText);
    if (!list) return false;
    const std::string_view text = probe.leadingText;
    auto printed = [&doi](std::string_view part) {
        const std::vector<std::string> dois = PDFFolderIndex::Probe(std::string(part), std::nullopt, std::nullopt).dois;
        return std::find(dois.begin(), dois.end(), doi) != dois.end();
    };
    return !printed(text.substr(0, *list)) && printed(text.substr(*list));
}

// The path with "." and ".." components removed (no file-system access).
std::string standardised(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Text equality as the rest of the core uses it: canonically equivalent
// texts are equal.
bool sameText(std::string_view a, std::string_view b) { return QuorlatSupport::canonicallyEqual(a, b); }

std::vector<std::string> spaceSeparated(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The last component of a file field written as a path text: the part after
// the last "/", a trailing "/" ignored.
std::string lastComponent(std::string_view field) {
    while (!field.empty() && field.back() == '/') field.remove_suffix(1);
    std::size_t slash = field.rfind('/');
    return std::string(slash == std::string_view::npos ? field : field.substr(slash + 1));
}

// A file field appended to a base folder as a relative name: leading "/"
// are dropped so an absolute field cannot replace the base.
fs::path appended(const fs::path& base, std::string_view field) {
    while (!field.empty() && field.front() == '/') field.remove_prefix(1);
    return base / fs::path(std::string(field));
}

bool hasPDFExtension(const fs::path& path) { return QuorlatSupport::lowercased(path.extension().string()) == ".pdf"; }

// Sorts by path text (bytes), not component by component.
void sortByPathText(std::vector<fs::path>& files) {
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

// The words occur one after the other in the tokens.
bool hasRun(const std::vector<std::string>& words, const std::vector<std::string>& tokens) {
    if (words.empty() || tokens.size() < words.size()) return false;
    return std::search(tokens.begin(), tokens.end(), words.begin(), words.end()) != tokens.end();
}

// The share of the title's words found in order, each within three tokens
// of the one before, from the best start among the tokens.
double scoreInTokens(const std::vector<std::string>& words, const std::vector<std::string>& tokens) {
    if (words.empty() || tokens.empty()) return 0;
    std::size_t best = 0;
    for (std::size_t start = 0; start < tokens.size(); ++start) {
        if (tokens[start] != words.front()) continue;
        std::size_t matched = 0, cursor = start;
        for (const std::string& word : words) {
            for (std::size_t j = cursor; j < cursor + 3 && j < tokens.size(); ++j) {
                if (tokens[j] == word) {
                    ++matched;
                    cursor = j + 1;
                    break;
                }
            }
        }
        best = std::max(best, matched);
    }
    return static_cast<double>(best) / static_cast<double>(words.size());
}

// The tokens a title score reads of a text: those of its first
// `titleScoreCharacters` characters.
std::vector<std::string> scoredTokens(std::string_view text) {
    return Tokenizer::words(QuorlatSupport::graphemePrefix(text, titleScoreCharacters));
}

// The family name of a reference's first author, as compared words; nothing
// when the reference names no author.
std::optional<std::vector<std::string>> firstSurname(const Reference& reference) {
    if (reference.authors.empty()) return std::nullopt;
    std::optional<std::string> surname = ReferenceHealth::ReferenceText::surname(reference.authors.front());
    if (!surname || surname->empty()) return std::nullopt;
    return spaceSeparated(*surname);
}

// The surname's words occur one after the other in the probe's leading text
// or metadata title (both in comparison form).
bool namesAuthor(const PDFFolderIndex::Probe& probe, const std::vector<std::string>& surname) {
    auto holds = [&](std::string_view text) {
        const std::vector<std::string> words = ReferenceHealth::ReferenceText::words(text);
        return std::search(words.begin(), words.end(), surname.begin(), surname.end()) != words.end();
    };
    return holds(probe.leadingText) || (probe.metadataTitle && holds(*probe.metadataTitle));
}

// Calls the probe function once for every file, on a bounded pool of
// threads (processor count less one, at least one; the calling thread alone
// when one suffices), and gives the results in file order. The first
// failure in file order is rethrown once every thread has finished.
std::vector<std::optional<PDFFolderIndex::Probe>> probeAll(const std::vector<fs::path>& files,
                                                           const PDFFolderIndex::ProbeFunction& probe) {
    std::vector<std::optional<PDFFolderIndex::Probe>> results(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            try {
                results[i] = probe(files[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threads = std::min<std::size_t>(files.size(), cores > 1 ? cores - 1 : 1);
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return results;
}

}  // namespace

PDFFolderIndex::Probe::Probe(std::string leading, const std::optional<std::string>& subject,
                             const std::optional<std::string>& title)
    : leadingText(std::move(leading)) {
    std::vector<std::string> found = DOI::find(leadingText);
    if (subject)
        for (std::string& d : DOI::find(*subject)) found.push_back(std::move(d));
    const QuorlatSupport::Regex& arXiv = arXivPattern();
    if (arXiv.valid()) {
        icu::UnicodeString text = QuorlatSupport::toUnicode(leadingText);
        if (auto m = arXiv.matcher(text)) {
            UErrorCode status = U_ZERO_ERROR;
            while (m->find(status) && U_SUCCESS(status)) {
                icu::UnicodeString id = m->group(1, status);
                if (U_FAILURE(status)) break;
                found.push_back("10.48550/arxiv." + QuorlatSupport::toUTF8(id));
            }
        }
    }
    std::unordered_set<std::string> seen;
    for (std::string& d : found)
        if (seen.insert(d).second) dois.push_back(std::move(d));
    if (title && !title->empty()) metadataTitle = *title;
}

bool PDFFolderIndex::Probe::operator==(const Probe& o) const {
    // The DOI list is a set: its order carries no meaning.
    std::vector<std::string> a = dois, b = o.dois;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return QuorlatSupport::fieldEqual(a, b) && QuorlatSupport::fieldEqual(leadingText, o.leadingText) &&
           QuorlatSupport::fieldEqual(metadataTitle, o.metadataTitle);
}

PDFFolderIndex::PDFFolderIndex(fs::path folderURL, const ProbeFunction& probe, ManuscriptFiles manuscript)
    : folder(std::move(folderURL)), manuscript_(std::move(manuscript)) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (!ec) {
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            if (!hasPDFExtension(entry.path())) continue;
            // The walk never descends into a linked folder; a linked file is
            // kept only when its target lies inside the folder, so the probe
            // never opens anything outside it.
            std::error_code linkError;
            if (entry.is_symlink(linkError) && !FilePaths::isInside(entry.path(), folder)) continue;
            // The manuscript itself (a papers folder may be its own folder,
            // or hold a copy of its draft) is never a cited paper.
            if (manuscript_.holds(entry.path())) continue;
            files.push_back(entry.path());
        }
    }
    sortByPathText(files);
    if (!probe) return;
    std::vector<std::optional<Probe>> results = probeAll(files, probe);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (results[i]) probes.emplace(files[i], std::move(*results[i]));
    readTitles();
}

PDFFolderIndex::PDFFolderIndex(fs::path folderURL, std::vector<fs::path> given, std::map<fs::path, Probe> ready)
    : folder(std::move(folderURL)), files(std::move(given)), probes(std::move(ready)) {
    sortByPathText(files);
    virtualFiles.emplace();
    for (const fs::path& file : files) virtualFiles->insert(standardised(file));
    readTitles();
}

void PDFFolderIndex::readTitles() {
    for (const auto& [file, probe] : probes) {
        FileTitle& title = titles_[file];
        if (probe.metadataTitle) title.metadataKey = titleKey(*probe.metadataTitle);
        const std::string block = titleBlock(probe.leadingText);
        title.blockTokens = Tokenizer::words(block);
        title.blockScoredTokens = scoredTokens(block);
    }
}

// The same key as the library index's: the tokens of the title's plain text
// (LaTeX markup removed), joined by single spaces.
std::string PDFFolderIndex::titleKey(std::string_view title) {
    std::string key;
    for (const std::string& token : Tokenizer::words(BibTeXReader::plainText(title))) {
        if (!key.empty()) key += ' ';
        key += token;
    }
    return key;
}

std::string PDFFolderIndex::titleBlock(std::string_view leadingText) {
    std::string block;
    std::size_t lines = 0, start = 0;
    while (start < leadingText.size() && lines < titleBlockLines) {
        std::size_t end = leadingText.find('\n', start);
        if (end == std::string_view::npos) end = leadingText.size();
        const std::string_view line = leadingText.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (opensAbstractOrBody(line, lines == 0)) break;
        block.append(line);
        block += '\n';
        ++lines;
    }
    return block;
}

double PDFFolderIndex::titleScore(std::string_view key, std::string_view leadingText) {
    return scoreInTokens(spaceSeparated(key), scoredTokens(leadingText));
}

namespace {

// How well a reference's title stands as a file's own title: 1 when the
// metadata title has the same key, else the score in the title block (a
// short title only as a run there); 0 when the reference names an author
// the file does not.
struct OwnTitle {
    std::string key;
    std::vector<std::string> words;
    std::optional<std::vector<std::string>> surname;

    explicit OwnTitle(const Reference& reference)
        : key(reference.title ? PDFFolderIndex::titleKey(*reference.title) : std::string()),
          words(spaceSeparated(key)),
          surname(firstSurname(reference)) {}

    // A title of one word is no title to match by.
    bool usable() const { return words.size() >= 2; }

    bool byMetadata(const PDFFolderIndex::Probe& probe, const PDFFolderIndex::FileTitle& title) const {
        return title.metadataKey && sameText(*title.metadataKey, key) && byAuthor(probe);
    }

    double inTitleBlock(const PDFFolderIndex::Probe& probe, const PDFFolderIndex::FileTitle& title) const {
        const double score = words.size() <= shortTitleWords ? (hasRun(words, title.blockTokens) ? 1.0 : 0.0)
                                                             : scoreInTokens(words, title.blockScoredTokens);
        return score >= titleThreshold && byAuthor(probe) ? score : 0.0;
    }

    bool of(const PDFFolderIndex::Probe& probe, const PDFFolderIndex::FileTitle& title) const {
        return usable() && (byMetadata(probe, title) || inTitleBlock(probe, title) >= titleThreshold);
    }

    // A title alone can name another paper by the same words: when the
    // reference names authors, the file must name the first one too.
    bool byAuthor(const PDFFolderIndex::Probe& probe) const { return !surname || namesAuthor(probe, *surname); }
};

}  // namespace

std::optional<fs::path> PDFFolderIndex::byFileField(const std::string& field, const std::optional<fs::path>& bibFolder,
                                                    const std::optional<fs::path>& projectRoot,
                                                    const Passed& passed) const {
    // A listed file with the same name, in any letter case.
    const std::string name = QuorlatSupport::lowercased(lastComponent(field));
    if (!name.empty())
        for (const fs::path& file : files)
            if (!passed.count(file) && sameText(QuorlatSupport::lowercased(file.filename().string()), name))
                return file;

    // The field as a name relative to the bibliography folder, then to the
    // index's folder.
    std::vector<fs::path> bases;
    if (bibFolder) bases.push_back(*bibFolder);
    bases.push_back(folder);
    for (const fs::path& base : bases) {
        const fs::path candidate = appended(base, field);
        if (passed.count(candidate)) continue;
        if (virtualFiles) {
            const std::string path = standardised(candidate);
            if (!virtualFiles->count(path)) continue;
            for (const fs::path& file : files)
                if (standardised(file) == path && !passed.count(file)) return file;
            continue;
        }
        std::error_code ec;
        if (!fs::exists(candidate, ec)) continue;
        // Links and ".." are resolved before the containment test, so a
        // field cannot lead out of the papers folder or the project.
        if (!FilePaths::isInside(candidate, folder) && !(projectRoot && FilePaths::isInside(candidate, *projectRoot)))
            continue;
        // Nor to the manuscript itself.
        if (manuscript_.holds(candidate)) continue;
        return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> PDFFolderIndex::byTitle(const Reference& reference, const Passed& passed) const {
    const OwnTitle title(reference);
    if (!title.usable()) return std::nullopt;
    // Only where the title stands as the file's own: its metadata title or
    // its title block, never its abstract, running text or reference list.
    std::optional<fs::path> best;
    double bestScore = 0;
    for (const fs::path& file : files) {
        if (passed.count(file)) continue;
        auto found = probes.find(file);
        if (found == probes.end()) continue;
        const Probe& probe = found->second;
        const FileTitle& own = titles_.at(file);
        if (title.byMetadata(probe, own)) return file;
        const double score = title.inTitleBlock(probe, own);
        if (score >= titleThreshold && (!best || score > bestScore)) {
            best = file;
            bestScore = score;
        }
    }
    return best;
}

std::optional<PDFFolderIndex::Match> PDFFolderIndex::firstMatch(const Reference& reference,
                                                                const std::optional<fs::path>& bibFolder,
                                                                const std::optional<fs::path>& projectRoot,
                                                                const Passed& passed) const {
    if (reference.file)
        if (auto file = byFileField(*reference.file, bibFolder, projectRoot, passed))
            return Match{*file, MatchReason::file};

    if (reference.doi)
        for (const fs::path& file : files) {
            if (passed.count(file)) continue;
            auto found = probes.find(file);
            if (found == probes.end()) continue;
            const std::vector<std::string>& dois = found->second.dois;
            // A DOI the first pages print only in their reference list is
            // another work's.
            if (std::find(dois.begin(), dois.end(), *reference.doi) != dois.end() &&
                !citedOnly(found->second, *reference.doi))
                return Match{file, MatchReason::doi};
        }

    const std::string key = QuorlatSupport::lowercased(reference.key);
    for (const fs::path& file : files)
        if (!passed.count(file) && sameText(QuorlatSupport::lowercased(file.stem().string()), key))
            return Match{file, MatchReason::key};

    if (reference.title)
        if (auto file = byTitle(reference, passed)) return Match{*file, MatchReason::title};
    return std::nullopt;
}

PDFFolderIndex::Belonging PDFFolderIndex::belonging(const Reference& reference, const Match& match) const {
    if (match.reason == MatchReason::file || match.reason == MatchReason::key) return Belonging::named;
    if (match.reason == MatchReason::title) return Belonging::title;
    auto found = probes.find(match.file);
    return found != probes.end() && OwnTitle(reference).of(found->second, titles_.at(match.file)) ? Belonging::title
                                                                                                  : Belonging::none;
}

bool PDFFolderIndex::belongsToAnother(const Reference& reference, const Match& match) const {
    auto claimed = claims_.find(match.file);
    if (claimed == claims_.end()) return false;
    const std::string key = reference.title ? titleKey(*reference.title) : std::string();
    if (key.empty()) return false;
    std::optional<Belonging> mine;
    for (const Claim& other : claimed->second) {
        if (other.titleKey.empty() || sameText(other.titleKey, key)) continue;
        if (!mine) mine = belonging(reference, match);
        if (other.belonging > *mine) return true;
    }
    return false;
}

void PDFFolderIndex::settle(const std::vector<Reference>& works, const std::optional<fs::path>& bibFolder,
                            const std::optional<fs::path>& projectRoot) {
    claims_.clear();
    for (const Reference& work : works) {
        const std::optional<Match> match = firstMatch(work, bibFolder, projectRoot, {});
        if (!match) continue;
        claims_[match->file].push_back(
            Claim{work.title ? titleKey(*work.title) : std::string(), belonging(work, *match)});
    }
}

std::optional<PDFFolderIndex::Match> PDFFolderIndex::locate(const Reference& reference,
                                                            const std::optional<fs::path>& bibFolder,
                                                            const std::optional<fs::path>& projectRoot) const {
    Passed passed;
    for (;;) {
        std::optional<Match> match = firstMatch(reference, bibFolder, projectRoot, passed);
        // A file that is another work's own is passed by; the search goes
        // on without it.
        if (!match || !belongsToAnother(reference, *match)) return match;
        passed.insert(match->file);
    }
}

std::optional<fs::path> PDFFolderIndex::url(const Reference& reference, const std::optional<fs::path>& bibFolder,
                                            const std::optional<fs::path>& projectRoot) const {
    if (auto match = locate(reference, bibFolder, projectRoot)) return match->file;
    return std::nullopt;
}

}  // namespace CheckCore
