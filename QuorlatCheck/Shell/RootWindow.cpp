#include "QuorlatCheck/Shell/RootWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/Manuscripts/OpenableTypes.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeySettingsSection.h"
#include "QuorlatCheck/Results/ManuscriptView.h"
#include "QuorlatCheck/SettingsWindow/SettingsWindow.h"
#include "QuorlatCheck/Shell/Controls.h"
#include "QuorlatCheck/Shell/HomeView.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "QuorlatCheck/Shell/WelcomeView.h"

namespace QuorlatCheck {

RootWindow::RootWindow(AppModel& app, RecentStore& recents, SettingsStore& settings, Options options, QWidget* parent)
    : QMainWindow(parent), app_(app), recents_(recents), settingsStore_(settings), options_(std::move(options)) {
    setObjectName("ui.root");
    resize(720, 760);
    buildMenus();
    buildScreens();

    connect(&app_, &AppModel::showsWelcomeChanged, this, &RootWindow::refresh);
    connect(&app_, &AppModel::pathChanged, this, &RootWindow::refresh);
    connect(&app_, &AppModel::sessionChanged, this, [this] {
        manuscript_->showSession();
        refresh();
    });
    connect(&app_, &AppModel::isImportingChanged, this, &RootWindow::showImporter);
    connect(&app_, &AppModel::openErrorChanged, this, &RootWindow::showOpenError);
    connect(&app_, &AppModel::showsSettingsChanged, this, &RootWindow::showSettings);
    connect(&languages(), &AppLanguageStore::appliedChanged, this, &RootWindow::languageApplied);
    contentAppeared();
}

RootWindow::~RootWindow() = default;

AppLanguageStore& RootWindow::languages() const {
    return options_.languages ? *options_.languages : AppLanguageStore::shared();
}

CheckObservability& RootWindow::observability() const {
    return options_.observability ? *options_.observability : CheckObservability::shared();
}

void RootWindow::buildMenus() {
    setWindowTitle(localizedText("app.name"));
    menuBar()->clear();
    QMenu* file = menuBar()->addMenu(localizedText("menu.file"));
    openFiles_ = file->addAction(localizedText("home.open_files"));
    openFiles_->setObjectName("ui.menu.openFiles");
    openFiles_->setShortcut(QKeySequence::Open);
    connect(openFiles_, &QAction::triggered, this, [this] { app_.setImporting(true); });
    openFolder_ = file->addAction(localizedText("home.open_folder"));
    openFolder_->setObjectName("ui.menu.openFolder");
    openFolder_->setShortcut(QKeySequence("Ctrl+Shift+O"));
    connect(openFolder_, &QAction::triggered, this, &RootWindow::showFolderDialog);
    file->addSeparator();
    file->addAction(localizedText("menu.quit"), QKeySequence::Quit, qApp, &QCoreApplication::quit);
    updateOpenActions();
}

void RootWindow::buildScreens() {
    // The screens of an earlier language go at once, before their successors appear.
    delete takeCentralWidget();
    stack_ = new QStackedWidget(this);
    welcome_ = new WelcomeView(app_, settingsStore_, options_.memory, stack_);
    home_ = new HomeView(app_, recents_, stack_);
    ManuscriptView::Services results;
    results.settings = &settingsStore_;
    manuscript_ = new ManuscriptView(app_, std::move(results), stack_);
    stack_->addWidget(welcome_);
    stack_->addWidget(home_);
    stack_->addWidget(manuscript_);
    setCentralWidget(stack_);
    connect(home_, &HomeView::openFolderRequested, this, &RootWindow::showFolderDialog);
    connect(welcome_, &WelcomeView::left, this, [this] { observability().applyConsent(); });
    manuscript_->showSession();
    refresh();
}

void RootWindow::rebuildContent() {
    buildMenus();
    buildScreens();
}

void RootWindow::languageApplied() {
    applyInterfaceLanguage(languages().applied());
    rebuildContent();
    contentAppeared();
}

void RootWindow::contentAppeared() {
    if (!languages().takeReopensSettings()) return;
    app_.setSettingsStart("general");
    app_.setShowsSettings(true);
}

void RootWindow::updateOpenActions() {
    const bool blocked = options_.updateRequired && options_.updateRequired();
    openFiles_->setEnabled(!blocked);
    openFolder_->setEnabled(!blocked);
}

void RootWindow::refresh() {
    if (app_.showsWelcome()) stack_->setCurrentWidget(welcome_);
    // A claim's compare route stays on the manuscript screen until that
    // screen has its own page.
    else if (!app_.path().empty() && app_.path().front().kind == Route::Kind::manuscript && app_.session())
        stack_->setCurrentWidget(manuscript_);
    else
        stack_->setCurrentWidget(home_);
}

void RootWindow::openHandedOver(const QStringList& arguments) {
    std::vector<std::filesystem::path> files;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        } else if (!url.scheme().isEmpty() && url.scheme().size() > 1) {
            if (CheckCore::FamilyExchange::textReady(argument.toStdString())) app_.receiveTextReady();
        } else if (!argument.isEmpty()) {
            files.emplace_back(argument.toStdString());
        }
    }
    if (!files.empty()) app_.open(std::move(files));
    raise();
    activateWindow();
}

void RootWindow::showImporter() {
    if (!app_.isImporting() || importer_) return;
    QStringList patterns;
    for (const auto& type : openableManuscriptTypes())
        for (const auto& extension : type.extensions)
            patterns << QString("*.%1").arg(QString::fromStdString(extension));
    importer_ = new QFileDialog(this, localizedText("home.open_files"));
    importer_->setObjectName("ui.importer");
    importer_->setAttribute(Qt::WA_DeleteOnClose);
    importer_->setFileMode(QFileDialog::ExistingFiles);
    importer_->setNameFilter(QString("%1 (%2)").arg(localizedText("home.open"), patterns.join(' ')));
    connect(importer_, &QFileDialog::filesSelected, this, [this](const QStringList& chosen) {
        std::vector<std::filesystem::path> files;
        for (const QString& file : chosen) files.emplace_back(file.toStdString());
        app_.open(std::move(files));
    });
    connect(importer_, &QFileDialog::finished, this, [this] { app_.setImporting(false); });
    importer_->open();
}

void RootWindow::showFolderDialog() {
    if (options_.updateRequired && options_.updateRequired()) return;
    auto* dialog = new QFileDialog(this, localizedText("home.open_folder"));
    dialog->setObjectName("ui.folderImporter");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { app_.open({std::filesystem::path(folder.toStdString())}); });
    dialog->open();
}

void RootWindow::showSettings() {
    if (!app_.showsSettings()) {
        if (settings_) settings_->close();
        return;
    }
    if (settings_) return;
    SettingsServices services;
    services.app = &app_;
    if (!options_.modelStore && !ownModelStore_) ownModelStore_ = std::make_unique<JudgeModelStore>();
    services.model = options_.modelStore ? options_.modelStore : ownModelStore_.get();
    services.settings = &settingsStore_;
    services.languages = &languages();
    services.observability = &observability();
    services.updates = options_.updates;
    const std::uint64_t memory = options_.memory;
    services.memory = [memory] { return memory; };
    // The own key's section fills its page; tests may put their own there.
    services.ownKeySection = options_.ownKeySection ? options_.ownKeySection : [this](QWidget* parent) -> QWidget* {
        return OwnKeySettingsSection::make(&settingsStore_, parent);
    };
    settings_ = new SettingsWindow(std::move(services), app_.settingsStart(), this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    connect(settings_, &QDialog::finished, this, [this] { app_.setShowsSettings(false); });
    settings_->open();
}

void RootWindow::showOpenError() {
    const auto& message = app_.openError();
    if (!message) {
        if (openError_) openError_->close();
        return;
    }
    if (!openError_) {
        openError_ =
            new QMessageBox(QMessageBox::Warning, localizedText("open.error.title"), {}, QMessageBox::NoButton, this);
        openError_->setObjectName("ui.open.error");
        openError_->setAttribute(Qt::WA_DeleteOnClose);
        openError_->addButton(localizedText("common.ok"), QMessageBox::RejectRole);
        connect(openError_, &QMessageBox::finished, this, [this] { app_.setOpenError(std::nullopt); });
    }
    openError_->setText(localizedText("open.error.title"));
    openError_->setInformativeText(QString::fromStdString(*message));
    openError_->open();
}

}  // namespace QuorlatCheck
