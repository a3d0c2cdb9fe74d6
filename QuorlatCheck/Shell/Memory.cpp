#include "QuorlatCheck/Shell/Memory.h"

#include <unistd.h>

#include "CheckCore/Session/CheckPlan.h"

namespace QuorlatCheck {

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

bool fitsOnDeviceModel(std::uint64_t memory) { return memory >= CheckCore::CheckPlan::defaultMinimumModelMemory; }

}  // namespace QuorlatCheck
