#pragma once
// What the trail summary needs of the exchange with the sibling
// applications: the identifier character test and folder creation. (The
// shared family folder itself is FamilyContainer, beside the catalogs.)

#include <filesystem>
#include <optional>
#include <string_view>

namespace CheckCore {

struct FamilyText {
    FamilyText() = delete;

    // True when any byte of the text is not an ASCII letter, an ASCII digit
    // or "-"; false otherwise and for the empty text. Callers add the length
    // rule (1 to 64 bytes) themselves.
    static bool hasNonIDCharacter(std::string_view text) noexcept;

    // Creates the folder with every missing intermediate folder; a folder
    // that already exists is no error. Throws std::filesystem::filesystem_error
    // when creation fails. There is no backup-exclusion mark on Linux, so
    // `excludedFromBackup` changes nothing here.
    static void createDirectory(const std::filesystem::path& folder, bool excludedFromBackup);
};

}  // namespace CheckCore
