/*
 * Small text and folder helpers: a check that text holds only ASCII letters, digits and hyphens,
 * and creation of a folder that must end up being a folder.
 */
#include "CheckCore/Trail/FamilyText.h"

#include <string>
#include <system_error>
#include <vector>

namespace CheckCore {

bool FamilyText::hasNonIDCharacter(std::string_view text) noexcept {
    for (char c : text) {
        // Only ASCII counts; any byte of a multi-byte UTF-8 character is a non-ID character. Empty
        // text gives false.
        const bool id = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!id) return true;
    }
    return false;
}

void FamilyText::createDirectory(const std::filesystem::path& folder, bool excludedFromBackup) {
    (void)excludedFromBackup;
    std::filesystem::create_directories(folder);
    // create_directories does not fail when a folder is already there, so this check catches the
    // case where the path already names something else.
    if (!std::filesystem::is_directory(folder))
        throw std::filesystem::filesystem_error("not a folder", folder,
                                                std::make_error_code(std::errc::not_a_directory));
}

}  // namespace CheckCore
