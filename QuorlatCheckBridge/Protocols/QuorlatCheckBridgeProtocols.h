#pragma once
// The interface between the application and its update plug-in
// ("QuorlatCheckBridge" in the application's plugins/ folder). The plug-in's
// root object implements QuorlatCheckBridgeUpdaterProtocol; the application's
// update client implements QuorlatCheckBridgeClientProtocol and receives the
// plug-in's events. Both sides call on the main thread only.
//
// Events (BridgeUpdateEvent on the application's side); a fraction of -1
// means none:
//   0 checking     a check began
//   1 found        an installable update was found (text: its version)
//   2 downloading  the download began (-1), then per block received/expected
//   3 extracting   extraction began (-1), then its progress
//   4 installing   the update is being installed; the application relaunches
//   5 failed       the updater failed (text: why), or the only update is
//                  information-only (text: its version)
//   6 upToDate     no update (text: the updater's report)

#include <QtPlugin>
#include <cstdint>
#include <optional>
#include <string>

class QuorlatCheckBridgeClientProtocol {
public:
    virtual ~QuorlatCheckBridgeClientProtocol() = default;
    virtual void updaterWithEvent(std::int64_t event, double fraction, const std::optional<std::string>& text) = 0;
};

class QuorlatCheckBridgeUpdaterProtocol {
public:
    virtual ~QuorlatCheckBridgeUpdaterProtocol() = default;
    // The client stays referenced until the next start or a cancel.
    virtual void startUpdateWithClient(QuorlatCheckBridgeClientProtocol* client, bool askFirst) = 0;
    virtual void resumeUpdateWithInstall(bool install) = 0;
    virtual void cancelUpdate() = 0;
};

#define QuorlatCheckBridgeUpdaterProtocol_iid "com.quorlat.QuorlatCheckBridgeUpdaterProtocol/1"
#define QuorlatCheckBridgeClientProtocol_iid "com.quorlat.QuorlatCheckBridgeClientProtocol/1"
Q_DECLARE_INTERFACE(QuorlatCheckBridgeUpdaterProtocol, QuorlatCheckBridgeUpdaterProtocol_iid)
Q_DECLARE_INTERFACE(QuorlatCheckBridgeClientProtocol, QuorlatCheckBridgeClientProtocol_iid)
