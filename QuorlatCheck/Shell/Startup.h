#pragma once
// What runs once per process before the first window: the settings
// defaults first, then the on-device model's runtime joined to the model
// store (a removal releases the model; quitting shuts the runtime down).
// Start-up sends nothing over the network.

#include <memory>

namespace QuorlatCheck {

class JudgeModelStore;

// Call with the application object created, on the UI thread.
std::unique_ptr<JudgeModelStore> startUp();

}  // namespace QuorlatCheck
