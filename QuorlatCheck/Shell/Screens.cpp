#include "QuorlatCheck/Shell/Screens.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Manuscripts/OpenableTypes.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/ManuscriptScreen.h"
#include "QuorlatCheck/Shell/Memory.h"

namespace QuorlatCheck {

namespace {

QString text(std::string_view key) { return QString::fromStdString(localized(key)); }

QLabel* wrappingLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& title, const char* identifier, const char* icon, QWidget* parent) {
    auto* result = new QPushButton(QIcon::fromTheme(icon), title, parent);
    result->setObjectName(identifier);
    result->setAccessibleName(title);
    result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return result;
}

void setFontSize(QWidget* widget, double factor, bool bold = false) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

// One row of the recents list: a button that opens the entry, forgotten
// with the Delete key or the context menu.
class RecentRow : public QPushButton {
public:
    RecentRow(const RecentManuscript& entry, std::function<void()> forget, QWidget* parent)
        : QPushButton(parent), forget_(std::move(forget)) {
        setText(QString::fromStdString(entry.name + "\n" + recentDetail(entry)));
        static const char* const icons[] = {"text-x-generic", "folder", "package-x-generic", "text-x-generic"};
        setIcon(QIcon::fromTheme(icons[static_cast<int>(entry.openedAs)]));
        setFlat(true);
        setStyleSheet("text-align: left; padding: 6px;");
        setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* remove = new QAction(QString::fromStdString(localized("home.recent.forget")), this);
        connect(remove, &QAction::triggered, this, [this] { forget_(); });
        addAction(remove);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            forget_();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    std::function<void()> forget_;
};

}  // namespace

std::vector<std::filesystem::path> droppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

std::string recentDetail(const RecentManuscript& entry) {
    static const char* const formats[] = {"LaTeX", "Markdown", "Word", "PDF"};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(entry.openedAt.time_since_epoch()).count();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds);
    return std::string(formats[static_cast<int>(entry.kind)]) + " · " +
           QLocale().toString(when, QLocale::ShortFormat).toStdString();
}

// --- Welcome ---------------------------------------------------------------

WelcomeView::WelcomeView(AppModel& app, SettingsStore& settings, std::uint64_t memory, QWidget* parent)
    : QWidget(parent), app_(app), settings_(settings) {
    setObjectName("ui.welcome");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    auto* content = new QWidget(page);
    content->setMaximumWidth(640);
    centre->addStretch();
    centre->addWidget(content, 1);
    centre->addStretch();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(28);

    auto* name = new QLabel(text("app.name"), content);
    setFontSize(name, 2.0, true);
    auto* lead = wrappingLabel(text("welcome.lead"), content);
    setFontSize(lead, 1.25);
    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    header->addWidget(name);
    header->addWidget(lead);
    column->addLayout(header);

    const bool model = fitsOnDeviceModel(memory);
    struct Point {
        const char* title;
        const char* text;
    };
    const Point points[] = {
        {"welcome.point1.title", "welcome.point1.text"},
        {model ? "welcome.point2.title" : "welcome.point2.title.no_model",
         model ? "welcome.point2.text" : "welcome.point2.text.no_model"},
        {"welcome.point3.title", "welcome.point3.text"},
    };
    auto* pointList = new QVBoxLayout;
    pointList->setSpacing(18);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget(content);
        if (i == 1) row->setObjectName("ui.welcome.point2");
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        auto* title = new QLabel(text(points[i].title), row);
        setFontSize(title, 1.0, true);
        lines->addWidget(title);
        lines->addWidget(wrappingLabel(text(points[i].text), row));
        row->setAccessibleName(title->text());
        pointList->addWidget(row);
    }
    column->addLayout(pointList);

    auto* honest = wrappingLabel(text("welcome.honest"), content);
    honest->setContentsMargins(14, 14, 14, 14);
    honest->setStyleSheet("background: palette(alternate-base); border-radius: 12px;");
    column->addWidget(honest);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    auto* sample = button(text("welcome.sample"), "ui.welcome.sample", "document-open", content);
    sample->setDefault(true);
    auto* open = button(text("welcome.open"), "ui.welcome.open", "folder", content);
    buttons->addWidget(sample);
    buttons->addWidget(open);
    column->addLayout(buttons);
    connect(sample, &QPushButton::clicked, this, &WelcomeView::trySample);
    connect(open, &QPushButton::clicked, this, &WelcomeView::openManuscript);

    auto* privacy = new QVBoxLayout;
    privacy->setSpacing(8);
    auto* privacyTitle = new QLabel(text("welcome.privacy.title"), content);
    setFontSize(privacyTitle, 1.0, true);
    privacy->addWidget(privacyTitle);
    privacy->addWidget(wrappingLabel(text("welcome.privacy.manuscript"), content));
    privacy->addWidget(wrappingLabel(text("welcome.privacy.references"), content));
    auto* lookUp = new QCheckBox(text("settings.look_up_online"), content);
    lookUp->setObjectName("ui.welcome.lookUp");
    lookUp->setChecked(settings_.boolean(SettingsKey::lookUpOnline));
    connect(lookUp, &QCheckBox::toggled, this, [this](bool on) { settings_.set(SettingsKey::lookUpOnline, on); });
    privacy->addWidget(lookUp);
    auto* lookUpFooter = wrappingLabel(text("settings.look_up_online.footer"), content);
    setFontSize(lookUpFooter, 0.9);
    privacy->addWidget(lookUpFooter);
    auto* share = new QCheckBox(text("settings.share_usage"), content);
    share->setObjectName("ui.welcome.share");
    share->setChecked(settings_.boolean(SettingsKey::shareUsage));
    connect(share, &QCheckBox::toggled, this, [this](bool on) { settings_.set(SettingsKey::shareUsage, on); });
    privacy->addWidget(share);
    auto* footer = wrappingLabel(text("settings.share_usage.footer"), content);
    setFontSize(footer, 0.9);
    privacy->addWidget(footer);
    column->addLayout(privacy);
    column->addStretch();

    scroll->setWidget(page);
}

void WelcomeView::leave() {
    settings_.set(SettingsKey::welcomeSeen, true);
    app_.setShowsWelcome(false);
    // Usage reporting is not part of this build: consent is stored only.
}

void WelcomeView::trySample() {
    leave();
    app_.openSample();
}

void WelcomeView::openManuscript() {
    leave();
    app_.setImporting(true);
}

// --- Home ------------------------------------------------------------------

DropZone::DropZone(QWidget* parent) : QFrame(parent) {
    setObjectName("ui.home.drop");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* label = wrappingLabel(text("home.drop"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setMinimumHeight(80);
}

void DropZone::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    update();
}

void DropZone::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = targeted_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    if (!targeted_) colour.setAlphaF(0.5);
    QPen pen(colour, 1.5);
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

HomeView::HomeView(AppModel& app, RecentStore& recents, QWidget* parent)
    : QWidget(parent), app_(app), recents_(recents) {
    setObjectName("ui.home");
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 18);
    outer->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* title = new QLabel(text("app.name"), this);
    setFontSize(title, 1.5, true);
    top->addWidget(title, 1);
    auto* settings = new QPushButton(QIcon::fromTheme("preferences-system"), text("settings.title"), this);
    settings->setObjectName("ui.home.settings");
    connect(settings, &QPushButton::clicked, this, [this] {
        app_.setSettingsStart(std::nullopt);
        app_.setShowsSettings(true);
    });
    top->addWidget(settings);
    outer->addLayout(top);

    outer->addWidget(wrappingLabel(text("home.lead"), this));
    auto* open = button(text("home.open"), "ui.home.open", "document-open", this);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] { app_.setImporting(true); });
    outer->addWidget(open);
    auto* folder = button(text("home.open_folder"), "ui.home.openFolder", "folder", this);
    connect(folder, &QPushButton::clicked, this, &HomeView::openFolderRequested);
    outer->addWidget(folder);
    auto* sample = button(text("home.sample"), "ui.home.sample", "document-preview", this);
    connect(sample, &QPushButton::clicked, this, [this] { app_.openSample(); });
    outer->addWidget(sample);
    dropZone_ = new DropZone(this);
    outer->addWidget(dropZone_);

    recentSection_ = new QWidget(this);
    recentSection_->setObjectName("ui.home.recents");
    auto* section = new QVBoxLayout(recentSection_);
    section->setContentsMargins(0, 6, 0, 0);
    auto* header = new QLabel(text("home.recent"), recentSection_);
    setFontSize(header, 1.0, true);
    section->addWidget(header);
    auto* scroll = new QScrollArea(recentSection_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    recentRows_ = new QVBoxLayout(rows);
    recentRows_->setContentsMargins(0, 0, 0, 0);
    recentRows_->setSpacing(2);
    scroll->setWidget(rows);
    section->addWidget(scroll);
    outer->addWidget(recentSection_, 1);
    outer->addStretch(0);

    connect(&recents_, &RecentStore::itemsChanged, this, &HomeView::showRecents);
    showRecents();
}

void HomeView::showRecents() {
    while (QLayoutItem* item = recentRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const auto& items = recents_.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const RecentManuscript entry = items[i];
        auto* row = new RecentRow(
            entry, [this, i] { forgetRows({static_cast<int>(i)}); }, recentRows_->parentWidget());
        row->setObjectName(QString("ui.home.recent.%1").arg(i));
        connect(row, &QPushButton::clicked, this, [this, entry] { app_.openRecent(entry); });
        recentRows_->addWidget(row);
    }
    recentRows_->addStretch();
    recentSection_->setVisible(!items.empty());
}

void HomeView::forgetRows(const std::vector<int>& rows) {
    std::vector<UUID> ids;
    const auto& items = recents_.items();
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < items.size()) ids.push_back(items[row].id);
    for (const UUID& id : ids) app_.forget(id);
}

void HomeView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && !droppedFiles(*event->mimeData()).empty()) {
        event->acceptProposedAction();
        dropZone_->setTargeted(true);
    }
}

void HomeView::dragLeaveEvent(QDragLeaveEvent*) { dropZone_->setTargeted(false); }

void HomeView::dropEvent(QDropEvent* event) {
    dropZone_->setTargeted(false);
    event->acceptProposedAction();
    if (!event->mimeData()) return;
    auto files = droppedFiles(*event->mimeData());
    if (!files.empty()) app_.open(std::move(files));
}

// --- The window ----------------------------------------------------------------

RootWindow::RootWindow(AppModel& app, RecentStore& recents, SettingsStore& settings, Options options, QWidget* parent)
    : QMainWindow(parent), app_(app), settingsStore_(settings), options_(std::move(options)) {
    setObjectName("ui.root");
    setWindowTitle(text("app.name"));
    resize(720, 760);

    QMenu* file = menuBar()->addMenu("&File");
    openFiles_ = file->addAction(text("home.open_files"));
    openFiles_->setObjectName("ui.menu.openFiles");
    openFiles_->setShortcut(QKeySequence::Open);
    connect(openFiles_, &QAction::triggered, this, [this] { app_.setImporting(true); });
    openFolder_ = file->addAction(text("home.open_folder"));
    openFolder_->setObjectName("ui.menu.openFolder");
    openFolder_->setShortcut(QKeySequence("Ctrl+Shift+O"));
    connect(openFolder_, &QAction::triggered, this, &RootWindow::showFolderDialog);
    file->addSeparator();
    file->addAction("&Quit", QKeySequence::Quit, qApp, &QCoreApplication::quit);
    updateOpenActions();

    stack_ = new QStackedWidget(this);
    welcome_ = new WelcomeView(app_, settings, options_.memory, stack_);
    home_ = new HomeView(app_, recents, stack_);
    manuscript_ = new ManuscriptScreen(app_, stack_);
    stack_->addWidget(welcome_);
    stack_->addWidget(home_);
    stack_->addWidget(manuscript_);
    setCentralWidget(stack_);
    connect(home_, &HomeView::openFolderRequested, this, &RootWindow::showFolderDialog);

    connect(&app_, &AppModel::showsWelcomeChanged, this, &RootWindow::refresh);
    connect(&app_, &AppModel::pathChanged, this, &RootWindow::refresh);
    connect(&app_, &AppModel::sessionChanged, this, [this] {
        manuscript_->showSession();
        refresh();
    });
    connect(&app_, &AppModel::isImportingChanged, this, &RootWindow::showImporter);
    connect(&app_, &AppModel::openErrorChanged, this, &RootWindow::showOpenError);
    connect(&app_, &AppModel::showsSettingsChanged, this, &RootWindow::showSettings);
    manuscript_->showSession();
    refresh();
}

void RootWindow::updateOpenActions() {
    const bool blocked = options_.updateRequired && options_.updateRequired();
    openFiles_->setEnabled(!blocked);
    openFolder_->setEnabled(!blocked);
}

void RootWindow::refresh() {
    if (app_.showsWelcome())
        stack_->setCurrentWidget(welcome_);
    else if (!app_.path().empty() && app_.path().back().kind == Route::Kind::manuscript && app_.session())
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
    importer_ = new QFileDialog(this, text("home.open_files"));
    importer_->setObjectName("ui.importer");
    importer_->setAttribute(Qt::WA_DeleteOnClose);
    importer_->setFileMode(QFileDialog::ExistingFiles);
    importer_->setNameFilter(QString("%1 (%2)").arg(text("home.open"), patterns.join(' ')));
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
    auto* dialog = new QFileDialog(this, text("home.open_folder"));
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
    // Stands in for the settings window until it is built: names the page
    // it was asked for and closes.
    settings_ = new QDialog(this);
    settings_->setObjectName("ui.settings");
    settings_->setWindowTitle(text("settings.title"));
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(settings_);
    auto* page = new QLabel(QString::fromStdString(app_.settingsStart().value_or("general")), settings_);
    page->setObjectName("ui.settings.page");
    layout->addWidget(page);
    // The two switches of what may leave the machine.
    const std::pair<const char*, const char*> switches[] = {{SettingsKey::lookUpOnline, "settings.look_up_online"},
                                                            {SettingsKey::shareUsage, "settings.share_usage"}};
    for (const auto& [key, title] : switches) {
        auto* box = new QCheckBox(text(title), settings_);
        box->setObjectName(QString("ui.settings.") + key);
        box->setChecked(settingsStore_.boolean(key));
        connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) { settingsStore_.set(key, on); });
        layout->addWidget(box);
    }
    auto* close = new QPushButton(text("common.ok"), settings_);
    connect(close, &QPushButton::clicked, settings_, &QDialog::accept);
    layout->addWidget(close);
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
        openError_ = new QMessageBox(QMessageBox::Warning, text("open.error.title"), {}, QMessageBox::NoButton, this);
        openError_->setObjectName("ui.open.error");
        openError_->setAttribute(Qt::WA_DeleteOnClose);
        openError_->addButton(text("common.ok"), QMessageBox::RejectRole);
        connect(openError_, &QMessageBox::finished, this, [this] { app_.setOpenError(std::nullopt); });
    }
    openError_->setText(text("open.error.title"));
    openError_->setInformativeText(QString::fromStdString(*message));
    openError_->open();
}

}  // namespace QuorlatCheck
