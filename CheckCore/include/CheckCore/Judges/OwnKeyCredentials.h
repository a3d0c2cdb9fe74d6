#pragma once
// Where the checking core finds the user's API key when no application
// keeps it: the environment variable ANTHROPIC_API_KEY, else a key file in
// the user's configuration folder that only its owner can read.

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct OwnKeyCredentials {
    OwnKeyCredentials() = delete;

    static constexpr const char* environmentVariable = "ANTHROPIC_API_KEY";
    // Key files larger than this are refused unread.
    static constexpr std::uintmax_t maxKeyFileBytes = 64 * 1024;

    enum class Failure {
        missing,     // no usable variable and no key file
        tooOpen,     // the key file grants its group or others some permission
        unreadable,  // not a regular file of this user, too large, unreadable, or not UTF-8
        empty,       // the key file holds only white space
    };

    // The message shown to the user; it names the path the caller passed.
    class Error : public QuorlatSupport::Error<Failure> {
    public:
        Error(Failure failure, std::string path, std::string mode = {});
        const std::string& path() const noexcept { return path_; }
        const std::string& mode() const noexcept { return mode_; }  // tooOpen: octal digits such as "644"
        bool operator==(const Error& other) const {
            return failure() == other.failure() && path_ == other.path_ && mode_ == other.mode_;
        }

    private:
        std::string path_;
        std::string mode_;
    };

    // home + ".config/quorlat-check/anthropic-api-key".
    static std::filesystem::path keyFile(const std::filesystem::path& home);

    // The key from `environment` or from `file`. Throws Error.
    static std::string load(const std::map<std::string, std::string>& environment, const std::filesystem::path& file);
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyCredentials::Failure> {
    using V = CheckCore::OwnKeyCredentials::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::missing, "missing"},
        {V::tooOpen, "tooOpen"},
        {V::unreadable, "unreadable"},
        {V::empty, "empty"},
    }};
};
