// family-sibling FAMILYDIR EDITION [DOI=FILE.pdf]...: answers the open text
// requests in the family folder as the sibling edition EDITION would (one of
// ferrowin, halvick, lumsey): a paper asked for by a DOI given here is
// reported ready, with a paper-text file made from the PDF's text; every
// other paper is not in the sibling's library. Prints
// {"answered": [{"request", "ready", "reply"}]}, where "reply" is the URL
// with which the sibling tells this application that texts are ready.
#include <algorithm>
#include <map>

#include "../Probe.h"
#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"
#include "QuorlatSupport/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using CheckCore::FamilyPaperText;
using CheckCore::FamilyTextAnswer;

// The PDF's text as the blocks of a paper-text file: one paragraph block
// per paragraph, headings with their level, each under its section.
std::vector<FamilyPaperText::Block> blocks(const CheckCore::PaperText& text) {
    std::vector<FamilyPaperText::Block> made;
    for (const auto& paragraph : text.paragraphs) {
        if (paragraph.text.empty()) continue;
        const bool heading = paragraph.kind == CheckCore::Paragraph::Kind::heading;
        std::vector<std::string> section;
        if (paragraph.section) section.push_back(*paragraph.section);
        made.push_back(FamilyPaperText::Block::make(
            "b" + std::to_string(made.size() + 1), heading ? "heading" : "paragraph", paragraph.text,
            {std::max<std::int64_t>(1, paragraph.page)}, static_cast<std::int64_t>(made.size()), section,
            heading ? std::optional<std::int64_t>(1) : std::nullopt));
    }
    return made;
}

Probe::Command familySibling(
    "family-sibling", "family-sibling FAMILYDIR EDITION [DOI=FILE.pdf]...", [](const Probe::Args& args) {
        if (args.size() < 2) throw Probe::UsageError("expected FAMILYDIR EDITION");
        const fs::path familyFolder = args[0];
        const std::string edition = args[1];
        if (!fs::is_directory(familyFolder))
            throw Probe::InputError(familyFolder.string() + " is not a folder; give the family folder.");
        if (!CheckCore::FamilyExchange::edition(edition))
            throw Probe::InputError("\"" + edition + "\" is no sibling edition; give ferrowin, halvick or lumsey.");
        std::map<std::string, fs::path> pdfs;  // by DOI
        for (std::size_t i = 2; i < args.size(); ++i) {
            const auto equals = args[i].find('=');
            if (equals == std::string::npos) throw Probe::UsageError("expected DOI=FILE.pdf, got " + args[i]);
            const fs::path pdf = args[i].substr(equals + 1);
            if (!fs::is_regular_file(pdf)) throw Probe::InputError(pdf.string() + " is not a file.");
            pdfs[args[i].substr(0, equals)] = pdf;
        }
        const auto folder = QuorlatCheck::FamilyTextFolder::inFamilyFolder(familyFolder);
        const auto now = CheckCore::FamilyDate::now();
        QuorlatSupport::Json answered = QuorlatSupport::Json::array();
        for (const auto& request : folder.requests()) {
            std::vector<FamilyTextAnswer::Item> items;
            std::int64_t ready = 0;
            for (std::size_t index = 0; index < request.papers.size(); ++index) {
                const auto& paper = request.papers[index];
                const auto pdf = paper.doi ? pdfs.find(*paper.doi) : pdfs.end();
                FamilyTextAnswer::Item item{static_cast<std::int64_t>(index),       paper.ref,    paper.doi,
                                            FamilyTextAnswer::Status::notInLibrary, std::nullopt, std::nullopt};
                if (pdf != pdfs.end()) {
                    const std::string bytes = Probe::readFile(pdf->second.string());
                    // The sibling's own fingerprint of the content.
                    const std::string sha1 = CheckCore::SHA256Digest::hex(bytes).substr(0, 40);
                    const CheckCore::FamilyRef ref{edition, "probe", sha1.substr(0, 12)};
                    const auto text = CheckCore::PDFKitText::paperText(pdf->second.string(), 150, false);
                    const FamilyPaperText paperText(ref, paper.doi, pdf->second.stem().string(), sha1, text.pageCount,
                                                    now, std::nullopt, blocks(text));
                    const std::string file = "texts/" + ref.id + ".json";
                    fs::create_directories(folder.editionFolder(edition) / "texts");
                    QuorlatSupport::AtomicFile::write(folder.editionFolder(edition) / file, paperText.encoded());
                    item = {static_cast<std::int64_t>(index), ref,  paper.doi,
                            FamilyTextAnswer::Status::ready,  file, sha1};
                    ++ready;
                }
                items.push_back(std::move(item));
            }
            fs::create_directories(folder.answerFile(edition, request.id).parent_path());
            QuorlatSupport::AtomicFile::write(folder.answerFile(edition, request.id),
                                              FamilyTextAnswer(request.id, edition, now, true, items).encoded());
            answered.push_back({{"request", request.id},
                                {"ready", ready},
                                {"reply", "quorlat-check://text-ready?request=" + request.id + "&edition=" + edition}});
        }
        Probe::printJson({{"answered", answered}});
        return 0;
    });

}  // namespace
