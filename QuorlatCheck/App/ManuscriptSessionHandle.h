#pragma once
// The open manuscript as the application model handles it, and the maker
// of a session for an opened manuscript. The manuscript session is the real
// one; the application model's tests give fakes.

#include <functional>
#include <memory>

#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"

namespace QuorlatCheck {

// The open manuscript as the application model handles it. Lives on the UI
// thread.
class ManuscriptSessionHandle {
public:
    virtual ~ManuscriptSessionHandle() = default;

    // The session's copy of its recent entry.
    virtual const RecentManuscript& recent() const = 0;
    // Starts reading the manuscript; returns at once. Success starts its
    // check, failure is shown by the session itself.
    virtual void load() = 0;
    // Stops the current check run, if any.
    virtual void stopRun() = 0;
    // Ends the session for good: stops its run and its loading. A closed
    // session never starts a check, even when its reading finishes later.
    virtual void close() = 0;
    // Sibling-application texts: forgets the application being called,
    // refreshes the received texts (coalescing overlapping requests; `done`
    // runs on the UI thread once this request is served or queued), and
    // asks the next installed sibling application.
    virtual void clearFamilyCalling() = 0;
    virtual void scheduleFamilyRefresh(std::function<void()> done) = 0;
    virtual void wakeNextFamilyApp() = 0;
};

// Creates the session of an opened manuscript from its recent entry and its
// source.
using SessionMaker = std::function<std::shared_ptr<ManuscriptSessionHandle>(const RecentManuscript& recent,
                                                                            const ManuscriptSource& source)>;

}  // namespace QuorlatCheck
