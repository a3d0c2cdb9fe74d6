#pragma once
// The settings' page of the on-device judging model: its name and download
// size, and the controls the model store's state calls for: download,
// progress with cancel, verifying, the switch that lets checks use it with
// its removal, or the failure with a retry. A machine with too little
// memory is told so instead. The page holds no model logic: it follows the
// store, and asks it to look at the disk again each time it is shown.

#include <cstdint>
#include <functional>

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

namespace QuorlatCheck {

class JudgeModelStore;
class SettingsStore;

class ModelSettingsPage : public SettingsForm {
    Q_OBJECT
public:
    static constexpr char displayName[] = "Qwen3 4B (Q4_K_M)";

    ModelSettingsPage(JudgeModelStore& model, SettingsStore& settings, std::function<std::uint64_t()> memory,
                      QWidget* parent = nullptr);

    // The download's percentage: rounded, halves away from zero.
    static int downloadPercent(double fraction);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    JudgeModelStore& model_;
    SettingsStore& settings_;
    std::function<std::uint64_t()> memory_;
    QWidget* controls_ = nullptr;
};

}  // namespace QuorlatCheck
