// The network state the own key's access reads: unknown (online) until the
// platform reports, offline only for a disconnected network; started once.

#include <gtest/gtest.h>

#include "QuorlatCheck/OwnKey/OwnKeyNetwork.h"
#include "tests/Support/QtTestApplication.h"

using namespace QuorlatCheck;
using R = OwnKeyNetwork::Reachability;

QUORLAT_QT_TEST_APPLICATION;

TEST(OwnKeyNetwork, OnlyADisconnectedNetworkIsOffline) {
    OwnKeyNetwork network;
    EXPECT_TRUE(network.isOnline()) << "not yet known counts as online";
    EXPECT_FALSE(network.satisfied());
    const std::pair<R, bool> cases[] = {{R::disconnected, false}, {R::online, true}, {R::disconnected, false},
                                        {R::local, true},         {R::site, true},   {R::unknown, true}};
    for (const auto& [reachability, online] : cases) {
        network.update(reachability);
        EXPECT_EQ(network.isOnline(), online) << static_cast<int>(reachability);
        EXPECT_EQ(network.satisfied(), online);
    }
}

TEST(OwnKeyNetwork, StartsOnce) {
    // The process's monitor, as the application starts it.
    OwnKeyNetwork& network = OwnKeyNetwork::shared();
    EXPECT_FALSE(network.started());
    const bool loaded = network.start();
    EXPECT_TRUE(network.started());
    EXPECT_EQ(network.start(), loaded) << "a second start does nothing new";
    // Whatever the backend reported, a disconnected report still decides.
    network.update(R::disconnected);
    EXPECT_FALSE(network.isOnline());
}
