#pragma once
// The application's own-key path: the access decision over the standard
// settings, the keyring, the region rule and the network monitor, and a
// run context for a usable key.

#include "QuorlatCheck/Session/OwnKeyPath.h"

namespace QuorlatCheck {

class StandardOwnKeyPath : public OwnKeyPath {
public:
    Resolution resolve() override;
};

}  // namespace QuorlatCheck
