#include "QuorlatCheck/SettingsWindow/ModelSettingsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/Controls.h"
#include "QuorlatCheck/Shell/Memory.h"

namespace QuorlatCheck {

namespace {

// The store's failure, in the interface language.
QString failureText(const JudgeModelStore::Message& message) {
    std::vector<FormatArgument> arguments;
    for (const QVariant& each : message.arguments) {
        if (each.typeId() == QMetaType::Double)
            arguments.emplace_back(each.toDouble());
        else if (each.canConvert<qlonglong>() && each.typeId() != QMetaType::QString)
            arguments.emplace_back(static_cast<std::int64_t>(each.toLongLong()));
        else
            arguments.emplace_back(each.toString().toStdString());
    }
    return QString::fromStdString(localizedFormat(message.key.toStdString(), arguments));
}

}  // namespace

ModelSettingsPage::ModelSettingsPage(JudgeModelStore& model, SettingsStore& settings,
                                     std::function<std::uint64_t()> memory, QWidget* parent)
    : SettingsForm("ui.settings.model", parent), model_(model), settings_(settings), memory_(std::move(memory)) {
    FormSection* section = addSection({}, localizedText("settings.model.footer"));
    section->addRow(valueRow(localizedText("settings.model.name"), displayName, "ui.settings.model.name", section));
    section->addRow(valueRow(
        localizedText("settings.model.size"),
        QString::fromStdString(formattedByteCount(static_cast<std::int64_t>(JudgeModelDownload::builtIn().size))),
        "ui.settings.model.size", section));
    controls_ = new QWidget(section);
    controls_->setObjectName("ui.settings.model.controls");
    new QVBoxLayout(controls_);
    controls_->layout()->setContentsMargins(0, 0, 0, 0);
    section->addRow(controls_);
    connect(&model_, &JudgeModelStore::stateChanged, this, &ModelSettingsPage::sync);
    sync();
}

int ModelSettingsPage::downloadPercent(double fraction) {
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

void ModelSettingsPage::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // A changed state redraws through stateChanged.
    const JudgeModelStore::State before = model_.state();
    model_.refresh();
    if (model_.state() == before) sync();
}

void ModelSettingsPage::sync() {
    const JudgeModelStore::State state = model_.state();
    const bool fits = fitsOnDeviceModel(memory_());
    // A new fraction moves the bar in place.
    if (fits && state.phase == JudgeModelStore::Phase::downloading) {
        auto* label = controls_->findChild<QLabel*>("ui.settings.model.downloading");
        auto* bar = controls_->findChild<QProgressBar*>("ui.settings.model.progress");
        if (label && bar) {
            const int percent = downloadPercent(state.fraction);
            label->setText(
                QString::fromStdString(localizedFormat("settings.model.downloading", {std::int64_t{percent}})));
            bar->setValue(static_cast<int>(std::lround(std::clamp(state.fraction, 0.0, 1.0) * 1000)));
            bar->setAccessibleName(label->text());
            return;
        }
    }
    auto* column = static_cast<QVBoxLayout*>(controls_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Gone at once for anyone looking (the clicked button may still be on the stack).
            widget->hide();
            for (QObject* each : widget->findChildren<QObject*>()) each->setObjectName({});
            widget->setObjectName({});
            widget->deleteLater();
        }
        delete item;
    }
    const auto add = [&](QWidget* widget) {
        column->addWidget(widget);
        return widget;
    };
    if (!fits) {
        auto* note = wrappingLabel(localizedText("settings.model.low_memory"), controls_);
        note->setObjectName("ui.settings.model.lowMemory");
        setSecondary(note);
        add(note);
        return;
    }
    switch (state.phase) {
        case JudgeModelStore::Phase::notInstalled: {
            auto* download = new QPushButton(localizedText("settings.model.download"), controls_);
            download->setObjectName("ui.settings.model.download");
            connect(download, &QPushButton::clicked, &model_, &JudgeModelStore::download);
            add(download);
            break;
        }
        case JudgeModelStore::Phase::downloading: {
            const int percent = downloadPercent(state.fraction);
            auto* label = new QLabel(
                QString::fromStdString(localizedFormat("settings.model.downloading", {std::int64_t{percent}})),
                controls_);
            label->setObjectName("ui.settings.model.downloading");
            add(label);
            auto* bar = new QProgressBar(controls_);
            bar->setObjectName("ui.settings.model.progress");
            bar->setRange(0, 1000);
            bar->setValue(static_cast<int>(std::lround(std::clamp(state.fraction, 0.0, 1.0) * 1000)));
            bar->setTextVisible(false);
            bar->setAccessibleName(label->text());
            add(bar);
            auto* cancel = new QPushButton(localizedText("common.cancel"), controls_);
            cancel->setObjectName("ui.settings.model.cancel");
            connect(cancel, &QPushButton::clicked, &model_, &JudgeModelStore::cancel);
            add(cancel);
            break;
        }
        case JudgeModelStore::Phase::verifying: {
            auto* row = new QWidget(controls_);
            row->setObjectName("ui.settings.model.verifying");
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* busy = new QProgressBar(row);
            busy->setRange(0, 0);
            busy->setMaximumWidth(60);
            line->addWidget(busy);
            line->addWidget(new QLabel(localizedText("settings.model.verifying"), row), 1);
            add(row);
            break;
        }
        case JudgeModelStore::Phase::installed: {
            auto* use = new QCheckBox(localizedText("settings.model.use"), controls_);
            use->setObjectName("ui.settings.model.use");
            use->setChecked(settings_.boolean(SettingsKey::useModel));
            connect(use, &QCheckBox::toggled, this, [this](bool on) { settings_.set(SettingsKey::useModel, on); });
            add(use);
            auto* remove = new QPushButton(localizedText("settings.model.remove"), controls_);
            remove->setObjectName("ui.settings.model.remove");
            connect(remove, &QPushButton::clicked, &model_, &JudgeModelStore::remove);
            add(remove);
            break;
        }
        case JudgeModelStore::Phase::failed: {
            auto* message = wrappingLabel(failureText(state.message), controls_);
            message->setObjectName("ui.settings.model.failed");
            QPalette palette = message->palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            message->setPalette(palette);
            setFontSize(message, 0.9);
            add(message);
            auto* retry = new QPushButton(localizedText("settings.model.retry"), controls_);
            retry->setObjectName("ui.settings.model.retry");
            connect(retry, &QPushButton::clicked, &model_, &JudgeModelStore::download);
            add(retry);
            break;
        }
    }
}

}  // namespace QuorlatCheck
