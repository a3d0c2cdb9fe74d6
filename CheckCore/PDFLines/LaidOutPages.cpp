#include "CheckCore/PDFLines/LaidOutPages.h"

namespace CheckCore {

void LaidOutPages::keep(const std::filesystem::path& file, Pages pages) {
    std::lock_guard guard(lock_);
    pages_.insert_or_assign(file, std::move(pages));
}

LaidOutPages::Pages LaidOutPages::take(const std::filesystem::path& file) {
    std::lock_guard guard(lock_);
    auto found = pages_.find(file);
    if (found == pages_.end()) return {};
    Pages out = std::move(found->second);
    pages_.erase(found);
    return out;
}

std::size_t LaidOutPages::size() const {
    std::lock_guard guard(lock_);
    return pages_.size();
}

}  // namespace CheckCore
