#pragma once
// Stored replies of the hosted service by the hash of the request body
// that produced them, optionally backed by a JSON file, and the transport
// that answers from them and asks another transport for what they lack.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CheckCore/Judges/OwnKeyRecords.h"

namespace CheckCore {

class OwnKeyAnswerStore {
public:
    // Answers files larger than this are not read (and are kept aside).
    static constexpr std::size_t maxFileBytes = std::size_t(256) << 20;

    // Reads the answers file when one is given. A missing file starts an
    // empty store; a file that cannot be read or is not an answers file
    // also starts empty, and is moved aside before the first save so that
    // nothing of it is lost. Nothing is reported.
    explicit OwnKeyAnswerStore(std::optional<std::filesystem::path> file = std::nullopt);

    std::size_t count() const;
    // The reply stored under `hash`, marked as coming from the cache.
    std::optional<OwnKeyReply> answer(const std::string& hash) const;
    // Stores the reply (fromCache false) and rewrites the file atomically;
    // a failed write keeps the answer in memory only.
    void save(const std::string& hash, OwnKeyReply reply);

    // The file's bytes for a map of answers: one compact object, members
    // sorted, solidi unescaped.
    static std::string encode(const std::map<std::string, OwnKeyReply>& answers);
    // The map of an answers file; none when it is not one.
    static std::optional<std::map<std::string, OwnKeyReply>> decode(std::string_view bytes);

    const std::optional<std::filesystem::path>& file() const noexcept { return file_; }
    // Where an unusable file was moved, once it was.
    std::optional<std::filesystem::path> movedAside() const;

private:
    std::optional<std::filesystem::path> file_;
    mutable std::mutex lock_;
    std::map<std::string, OwnKeyReply> answers_;
    bool keepAside_ = false;
    std::optional<std::filesystem::path> movedAside_;
};

class OwnKeyAnswerCache : public OwnKeyTransport {
public:
    explicit OwnKeyAnswerCache(std::shared_ptr<OwnKeyAnswerStore> store,
                               std::shared_ptr<OwnKeyTransport> base = nullptr)
        : store_(std::move(store)), base_(std::move(base)) {}

    // A stored answer, else the base's reply (stored whatever its stop),
    // else OwnKeyError::notInCache. Errors of the base pass unchanged and
    // store nothing.
    OwnKeyReply send(const std::string& body, std::stop_token stop) override;
    // A stored answer is one attempt with that answer; a miss lets the
    // base tell its attempts.
    OwnKeyReply send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts) override;

    const std::shared_ptr<OwnKeyAnswerStore>& store() const noexcept { return store_; }
    void setBase(std::shared_ptr<OwnKeyTransport> base) { base_ = std::move(base); }

private:
    std::shared_ptr<OwnKeyAnswerStore> store_;
    std::shared_ptr<OwnKeyTransport> base_;
};

}  // namespace CheckCore
