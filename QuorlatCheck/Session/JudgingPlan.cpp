/*
 * Decides which engine judges a check and measures how much memory the machine offers for it.
 * decide walks an ordered list of conditions and stops at the first that holds.
 * physicalMemoryBytes multiplies the page count by the page size, then lowers that to the tightest
 * control-group limit. cgroupMemoryLimit parses the text of /proc/self/cgroup and, for each memory
 * group named there, asks tightestLimit for the smallest limit on the group and on every ancestor
 * up to the root.
 */
#include "QuorlatCheck/Session/JudgingPlan.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace QuorlatCheck {

JudgingPlan JudgingPlan::decide(const Inputs& inputs) {
    JudgingPlan plan;
    // The not-used reason survives only when no usable own key came in; a usable key clears it
    // even if the inputs also carry one.
    plan.keyNotUsed = inputs.ownKey ? std::nullopt : inputs.keyNotUsed;
    if (inputs.ownKey) {
        // A usable own key wins outright, so language, memory and model state are never looked at
        // for it.
        plan.engine = *inputs.ownKey;
        plan.usesModel = true;
        plan.reason = Reason::model;
        return plan;
    }
    plan.engine = JudgeEngine::onDevice();
    // Order matters: a non-English manuscript on a large machine with the model installed gets
    // language, not lowMemory or model.
    if (!inputs.language.isEnglish()) {
        plan.reason = Reason::language;
    } else if (inputs.physicalMemory < minimumModelMemory) {
        plan.reason = Reason::lowMemory;
    } else if (inputs.modelPhase != JudgeModelStore::Phase::installed) {
        plan.reason = Reason::noModel;
    } else if (!inputs.useModel) {
        plan.reason = Reason::modelOff;
    } else {
        plan.reason = Reason::model;
        plan.usesModel = true;
    }
    return plan;
}

namespace {

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    // A missing, unreadable or empty file gives nothing, so an absent limit file is simply
    // skipped.
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

}  // namespace

namespace {

// The tightest limit in `file` of the group and each of its ancestors up to
// `root` (whose own limits also bind).
std::optional<std::uint64_t> tightestLimit(const std::filesystem::path& root, const std::string& group,
                                           const char* file) {
    // Only absolute group paths are followed; an empty or relative group yields no limit.
    if (group.empty() || group.front() != '/') return std::nullopt;
    std::optional<std::uint64_t> tightest;
    // "/a/b" becomes "a/b", and dot segments collapse, so "/a/../.." normalizes to a leading "..".
    std::filesystem::path relative = std::filesystem::path(group).relative_path().lexically_normal();
    for (;;) {
        // A name that climbs out of the hierarchy is not followed.
        if (!relative.empty() && *relative.begin() == "..") return tightest;
        const auto value = firstLine(root / relative / file);
        std::uint64_t bytes = 0;
        // "max" means unlimited and adds nothing; a value that does not parse to its last
        // character is ignored as well.
        if (value && *value != "max") {
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), bytes);
            if (ec == std::errc() && end == value->data() + value->size())
                tightest = tightest ? std::min(*tightest, bytes) : bytes;
        }
        // For "/a/b" the loop reads root/a/b, root/a, then root itself (empty relative path), and
        // stops after the root.
        if (relative.empty() || relative == ".") break;
        relative = relative.parent_path();
    }
    return tightest;
}

}  // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& cgroupRoot, std::string_view selfCgroup) {
    std::optional<std::uint64_t> tightest;
    // Keeps the minimum over every group line, so a unified line and an older memory line together
    // give the lesser limit.
    const auto take = [&](std::optional<std::uint64_t> limit) {
        if (limit) tightest = tightest ? std::min(*tightest, *limit) : limit;
    };
    std::istringstream lines{std::string(selfCgroup)};
    for (std::string line; std::getline(lines, line);) {
        // "0::/group" of the unified hierarchy; "N:memory:/group" (or
        // "N:a,memory,b:/group") of the older memory controller.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        // Lines without two colons are skipped.
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        // Only hierarchy number "0" with an empty controller list is the unified hierarchy.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            take(tightestLimit(cgroupRoot, group, "memory.max"));
        } else {
            std::istringstream names(controllers);
            // "4:cpu,memory:/g" reads root/memory/g/memory.limit_in_bytes and its ancestors; lines
            // without the memory controller add nothing.
            for (std::string name; std::getline(names, name, ',');)
                if (name == "memory") take(tightestLimit(cgroupRoot / "memory", group, "memory.limit_in_bytes"));
        }
    }
    return tightest;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1; that, or a zero, gives 0, which decide treats as too little
    // memory.
    if (pages <= 0 || pageSize <= 0) return 0;
    std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    std::ifstream self("/proc/self/cgroup");
    std::stringstream text;
    text << self.rdbuf();
    // A 32 GB machine inside a 4 GB group counts as 4 GB and so falls below the model's minimum.
    if (const auto limit = cgroupMemoryLimit("/sys/fs/cgroup", text.str())) bytes = std::min(bytes, *limit);
    return bytes;
}

}  // namespace QuorlatCheck
