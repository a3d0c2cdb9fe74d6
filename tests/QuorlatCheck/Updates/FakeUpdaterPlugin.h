#pragma once
// A stand-in for the update plug-in's root object: records the calls the
// client makes.

#include <QObject>
#include <string>
#include <vector>

#include "QuorlatCheckBridge/Protocols/QuorlatCheckBridgeProtocols.h"

namespace UpdatesTest {

class FakeUpdaterPlugin : public QObject, public QuorlatCheckBridgeUpdaterProtocol {
    Q_OBJECT
    Q_INTERFACES(QuorlatCheckBridgeUpdaterProtocol)
public:
    void startUpdateWithClient(QuorlatCheckBridgeClientProtocol* client, bool askFirst) override {
        this->client = client;
        calls.push_back(askFirst ? "start askFirst" : "start");
    }
    void resumeUpdateWithInstall(bool install) override { calls.push_back(install ? "install" : "dismiss"); }
    void cancelUpdate() override { calls.push_back("cancel"); }

    QuorlatCheckBridgeClientProtocol* client = nullptr;
    std::vector<std::string> calls;
};

// A root object without the updater interface.
class NotAnUpdater : public QObject {
    Q_OBJECT
};

}  // namespace UpdatesTest
