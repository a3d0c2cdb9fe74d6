#pragma once
// What a check with the own key spent and did: while it runs, the amount
// spent so far; afterwards how many sentences the model answered and at
// what cost (or that nothing was sent), the answers taken over from the
// previous run, the failure that troubled the run with the way out, the
// spending limit when it held requests back, and how many sentences kept
// their rule verdict. Shows its inputs and changes nothing but through the
// open-settings action.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "CheckCore/Judges/OwnKeyRunGate.h"

class QVBoxLayout;

namespace QuorlatCheck {

class OwnKeyReportView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CheckCore::OwnKeyRunGate::Report report;
        bool running = false;
        std::int64_t reused = 0;  // answers taken over from the previous run
        std::int64_t sent = 0;    // sentences the quote planned to send
        std::string modelName;
        bool operator==(const Inputs&) const = default;
    };

    OwnKeyReportView(std::function<void()> openSettings, QWidget* parent = nullptr);
    // Rebuilds the lines when the inputs differ from those shown.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const noexcept { return inputs_; }

private:
    void rebuild();

    std::function<void()> openSettings_;
    QVBoxLayout* lines_;
    Inputs inputs_;
    bool shown_ = false;
};

}  // namespace QuorlatCheck
