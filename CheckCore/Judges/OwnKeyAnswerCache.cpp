/*
 * Keeps replies to own-key requests, keyed by the SHA-256 of the request body, in memory and in an
 * optional JSON file. The store reads the file once when it is built. A file it cannot read or
 * decode is marked, and at the first save it is moved aside rather than overwritten.
 * OwnKeyAnswerCache::send looks up the body's hash first and returns a stored reply marked
 * fromCache; otherwise it forwards the body to the base transport and saves the reply. Every store
 * access takes one mutex, so concurrent saves are serialised, and each save rewrites the whole
 * file.
 */
#include "CheckCore/Judges/OwnKeyAnswerCache.h"

#include "CheckCore/Judges/JSONForms.h"
#include "QuorlatSupport/AtomicFile.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

namespace {

bool isBodyHash(const std::string& key) {
    // Keys must be "sha256:" followed by 64 lower-case hex digits; upper case, another length or
    // another prefix is rejected.
    if (key.size() != 7 + 64 || key.rfind("sha256:", 0) != 0) return false;
    for (std::size_t i = 7; i < key.size(); ++i) {
        char c = key[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string OwnKeyAnswerStore::encode(const std::map<std::string, OwnKeyReply>& answers) {
    QuorlatSupport::Json json = QuorlatSupport::Json::object();
    for (const auto& [hash, reply] : answers) json[hash] = toJSON(reply);
    return QuorlatSupport::dumpJson(json);
}

std::optional<std::map<std::string, OwnKeyReply>> OwnKeyAnswerStore::decode(std::string_view bytes) {
    std::optional<QuorlatSupport::Json> json = QuorlatSupport::tryParseJson(bytes);
    if (!json || !json->is_object()) return std::nullopt;
    std::map<std::string, OwnKeyReply> answers;
    try {
        for (const auto& [hash, value] : json->items()) {
            // One bad key, or one reply that fromJSON rejects, rejects the whole file, not just
            // that entry.
            if (!isBodyHash(hash)) return std::nullopt;
            answers.emplace(hash, QuorlatSupport::fromJSON<OwnKeyReply>(value));
        }
    } catch (const QuorlatSupport::JsonError&) {
        return std::nullopt;
    }
    return answers;
}

OwnKeyAnswerStore::OwnKeyAnswerStore(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
    if (!file_) return;
    std::optional<std::string> bytes;
    try {
        // A read error leaves the store empty and marks the file to be moved aside at the first
        // save.
        bytes = QuorlatSupport::AtomicFile::read(*file_, maxFileBytes);
    } catch (const QuorlatSupport::AtomicFile::Error&) {
        keepAside_ = true;
        return;
    }
    // A read that yields no bytes starts an empty store without marking anything.
    if (!bytes) return;
    if (auto answers = decode(*bytes)) {
        answers_ = std::move(*answers);
    } else {
        keepAside_ = true;
    }
}

std::size_t OwnKeyAnswerStore::count() const {
    std::lock_guard guard(lock_);
    return answers_.size();
}

std::optional<OwnKeyReply> OwnKeyAnswerStore::answer(const std::string& hash) const {
    std::lock_guard guard(lock_);
    auto it = answers_.find(hash);
    if (it == answers_.end()) return std::nullopt;
    OwnKeyReply reply = it->second;
    // Only the returned copy is marked fromCache; the stored entry keeps the false that save gives
    // it.
    reply.fromCache = true;
    return reply;
}

std::optional<std::filesystem::path> OwnKeyAnswerStore::movedAside() const {
    std::lock_guard guard(lock_);
    return movedAside_;
}

void OwnKeyAnswerStore::save(const std::string& hash, OwnKeyReply reply) {
    // Cleared before storing, so neither the map nor the file records a reply as cached.
    reply.fromCache = false;
    std::lock_guard guard(lock_);
    answers_.insert_or_assign(hash, std::move(reply));
    if (!file_) return;
    try {
        // A file this store could not read is someone's data: keep it.
        if (keepAside_) {
            std::error_code ec;
            // symlink_status does not follow links, so a dangling link also counts as present and
            // is moved; the flag is cleared only after this step completes, so the step is not
            // repeated.
            if (std::filesystem::symlink_status(*file_, ec).type() != std::filesystem::file_type::not_found) {
                movedAside_ = QuorlatSupport::AtomicFile::moveAside(*file_);
            }
            keepAside_ = false;
        }
        // The whole map is encoded and written at each save while the lock is held.
        QuorlatSupport::AtomicFile::write(*file_, encode(answers_));
    } catch (const QuorlatSupport::AtomicFile::Error&) {
        // Best effort: the answer stays in memory.
    } catch (const QuorlatSupport::JsonError&) {
    }
}

OwnKeyReply OwnKeyAnswerCache::send(const std::string& body, std::stop_token stop) {
    const std::string hash = OwnKeyBody::hash(body);
    // A stored reply is returned even when a base transport exists, so a body whose reply has been
    // saved is not sent again.
    if (auto stored = store_->answer(hash)) return *stored;
    // Without a base transport, only stored replies can be served.
    if (!base_) throw OwnKeyError::notInCache();
    OwnKeyReply reply = base_->send(body, stop);
    store_->save(hash, reply);
    return reply;
}

OwnKeyReply OwnKeyAnswerCache::send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts) {
    const std::string hash = OwnKeyBody::hash(body);
    // On a hit, or with no base, the call goes to OwnKeyTransport's own send with attempts.
    if (store_->answer(hash) || !base_) return OwnKeyTransport::send(body, stop, attempts);
    // The base tells its own attempts.
    OwnKeyReply reply = base_->send(body, stop, attempts);
    store_->save(hash, reply);
    return reply;
}

}  // namespace CheckCore
