#pragma once
// A sibling application's side of the exchange, for tests: it reads the
// requests in the check folder and writes answers and paper-text files into
// its edition folder, as a real sibling would.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"

namespace FamilyTesting {

using std::chrono::seconds;

inline CheckCore::FamilyDate::Date onDay(int n, int secondsInto = 0) {
    return CheckCore::FamilyDate::Date(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::days(n) +
                                       seconds(secondsInto));
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string sha(char c) { return std::string(40, c); }

// A paper-text file of one long paragraph (enough text to be readable).
inline CheckCore::FamilyPaperText paperText(const CheckCore::FamilyRef& ref, const std::string& contentSha1,
                                            const std::string& words = "Sibling text about graphene layers") {
    std::string text;
    while (text.size() < 260) text += words + ". ";
    return CheckCore::FamilyPaperText(
        ref, std::nullopt, "A title", contentSha1, 1, onDay(0), "quorlat-" + ref.edition + "://open?paper=" + ref.id,
        {CheckCore::FamilyPaperText::Block::make("b1", "paragraph", text, {1}, 0, {"Results"})});
}

class FakeSibling {
public:
    FakeSibling(const QuorlatCheck::FamilyTextFolder& folder, std::string edition)
        : folder_(folder), edition_(std::move(edition)) {}

    // Writes a paper-text file under the edition folder and returns the
    // ready item that names it.
    CheckCore::FamilyTextAnswer::Item ready(std::int64_t index, const CheckCore::FamilyRef& ref,
                                            const std::string& contentSha1, const std::string& file,
                                            const std::string& fileSha1 = "") const {
        writeFile(folder_.editionFolder(edition_) / file,
                  paperText(ref, fileSha1.empty() ? contentSha1 : fileSha1).encoded());
        return {index, ref, std::nullopt, CheckCore::FamilyTextAnswer::Status::ready, file, contentSha1};
    }

    static CheckCore::FamilyTextAnswer::Item status(std::int64_t index, CheckCore::FamilyTextAnswer::Status s) {
        return {index, std::nullopt, std::nullopt, s, std::nullopt, std::nullopt};
    }

    void answer(const std::string& request, bool complete, std::vector<CheckCore::FamilyTextAnswer::Item> items,
                CheckCore::FamilyDate::Date updatedAt) const {
        writeFile(folder_.answerFile(edition_, request),
                  CheckCore::FamilyTextAnswer(request, edition_, updatedAt, complete, std::move(items)).encoded());
    }

private:
    QuorlatCheck::FamilyTextFolder folder_;
    std::string edition_;
};

}  // namespace FamilyTesting
