#pragma once
// What runs once per process before the first window, on the UI thread:
// the settings defaults first; then usage reporting after the user's
// consent (the analytics client behind the guard of its identifier, the
// crash reporter, the launch signal); the interface language and its Qt
// translations and direction; the appearance; and the on-device model's
// runtime joined to the model store (a removal releases the model; quitting
// shuts the runtime down). Start-up makes no network request of its own;
// only a consenting user's reports leave, from their clients' threads.

#include <memory>

namespace QuorlatCheck {

class JudgeModelStore;

// Call with the application object created, on the UI thread.
std::unique_ptr<JudgeModelStore> startUp();

}  // namespace QuorlatCheck
