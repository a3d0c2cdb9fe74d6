#pragma once
// Whether the network is reachable, for the own key's access check: one
// monitor for the process, started by the application model when the first
// window is shown, following the platform's network information (the
// "glib" backend, loaded by name). Only a network reported as disconnected
// counts as offline; before the first report, and without a backend, the
// state is unknown and counts as online.

#include <mutex>
#include <optional>

namespace QuorlatCheck {

class OwnKeyNetwork {
public:
    // What the platform reports, in its own order.
    enum class Reachability { unknown, disconnected, local, site, online };

    static OwnKeyNetwork& shared();

    // Starts following the network the first time (on the interface
    // thread, with the application object made); later calls do nothing.
    // Returns whether a backend could be loaded.
    bool start();
    bool started() const;

    // Read by the access check, from any thread.
    bool isOnline() const;
    // The latest report; none before the first.
    std::optional<bool> satisfied() const;

    // Takes one report of the backend.
    void update(Reachability reachability);

private:
    mutable std::mutex lock_;
    std::optional<bool> satisfied_;
    bool started_ = false;
    bool backend_ = false;
};

}  // namespace QuorlatCheck
