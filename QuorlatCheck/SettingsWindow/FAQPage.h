#pragma once
// The frequent questions, each opening to its answer, and a link to the
// web guide's index.

#include <functional>

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

namespace QuorlatCheck {

class FAQPage : public SettingsForm {
    Q_OBJECT
public:
    explicit FAQPage(std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
