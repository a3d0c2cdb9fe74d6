/*
 * A modal sheet that reads the paper text of each reference in a result, one at a time through
 * `CheckRun::paperText`, and collects their searchable paragraphs. Once every paper has arrived,
 * `loaded` builds a `ParagraphFilter` and a list model, one item per paragraph, in the same order.
 * A proxy asks that filter about each row using the query typed in the field. Each item stores its
 * paragraph index, so a click maps back to the paragraph handed to `onPick`. Until loading ends
 * only a busy bar shows; the field and the list stay hidden.
 */
#include "QuorlatCheck/Results/PaperSearchView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/CheckRun.h"

namespace QuorlatCheck {

namespace {

// Holds an item's index into `paragraphs_`, because proxy row numbers shift as the filter hides
// rows.
constexpr int positionRole = Qt::UserRole + 1;

// Rows whose paragraph holds the query; the paragraphs were folded once.
class QueryProxy : public QSortFilterProxyModel {
public:
    // Keeps a reference to the view's `unique_ptr` rather than to a filter, so the filter made
    // later in `loaded` is picked up. Before that the pointer is null and every row is rejected.
    QueryProxy(const std::unique_ptr<ParagraphFilter>& filter, QObject* parent)
        : QSortFilterProxyModel(parent), filter_(filter) {}
    void setQuery(const QString& query) {
        query_ = query.toStdString();
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        // The source row number is used as the paragraph index; this holds because `loaded`
        // appends one row per paragraph in order.
        return filter_ && filter_->matches(static_cast<std::size_t>(row), query_);
    }

private:
    const std::unique_ptr<ParagraphFilter>& filter_;
    std::string query_;
};

// At most six lines of a paragraph in the list.
QString shortened(const std::string& text) {
    // 540 UTF-16 code units. A longer text is cut there, its trailing whitespace trimmed, and an
    // ellipsis added.
    constexpr qsizetype limit = 6 * 90;
    QString shown = QString::fromStdString(text);
    if (shown.size() > limit) shown = shown.left(limit).trimmed() + QString("\u2026");
    return shown;
}

}  // namespace

PaperSearchView::PaperSearchView(CheckRun& run, CheckCore::CheckResult result,
                                 std::function<void(const CheckCore::Paragraph&)> onPick, QWidget* parent)
    : QDialog(parent), run_(run), result_(std::move(result)), onPick_(std::move(onPick)) {
    setObjectName("ui.search");
    setWindowTitle(uiText("search.title"));
    setWindowModality(Qt::WindowModal);
    resize(640, 560);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* close = new QPushButton(uiText("common.close"), this);
    close->setObjectName("ui.search.close");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    top->addStretch();
    auto* title = plainLabel(uiText("search.title"), this);
    title->setWordWrap(false);
    scaleFont(*title, 1.0, true);
    top->addWidget(title);
    top->addStretch();
    layout->addLayout(top);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ui.search.progress");
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    field_ = new QLineEdit(this);
    field_->setObjectName("ui.search.field");
    field_->setPlaceholderText(uiText("search.prompt"));
    field_->setClearButtonEnabled(true);
    field_->hide();
    layout->addWidget(field_);
    model_ = new QStandardItemModel(this);
    auto* proxy = new QueryProxy(filter_, this);
    shown_ = proxy;
    proxy->setSourceModel(model_);
    list_ = new QListView(this);
    list_->setObjectName("ui.search.list");
    list_->setModel(proxy);
    list_->setWordWrap(true);
    list_->setUniformItemSizes(false);
    list_->setSpacing(4);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->hide();
    layout->addWidget(list_, 1);
    // Every keystroke sets the query and filters the list again.
    connect(field_, &QLineEdit::textChanged, this, [proxy](const QString& text) { proxy->setQuery(text); });
    connect(list_, &QListView::clicked, this, &PaperSearchView::pick);
    connect(list_, &QListView::activated, this, &PaperSearchView::pick);
    // Reading starts with the first reference and nothing gathered.
    load(0, {});
}

PaperSearchView::~PaperSearchView() {
    // The filter goes before the proxy that asks it: the proxy asks no more.
    list_->setModel(nullptr);
    shown_->setSourceModel(nullptr);
}

// The papers one after another: the next is asked for once the last arrived.
void PaperSearchView::load(std::size_t next, std::vector<CheckCore::Paragraph> gathered) {
    // When `next` reaches the number of references, including a result with none, the gathered
    // paragraphs are handed on and nothing more is requested.
    if (next >= result_.references.size()) {
        loaded(std::move(gathered));
        return;
    }
    // The guarded pointer becomes null if the dialog is destroyed before the text arrives.
    QPointer<PaperSearchView> self(this);
    run_.paperText(result_.references[next],
                   [self, next, gathered = std::move(gathered)](std::optional<CheckCore::PaperText> text) mutable {
                       // A sheet closed meanwhile drops what arrives.
                       if (!self) return;
                       // A paper that yields no text adds nothing, and loading still goes on to
                       // the next one.
                       if (text)
                           for (auto& paragraph : CheckCore::Paragraph::searchable(text->paragraphs))
                               gathered.push_back(std::move(paragraph));
                       // The next paper is requested only from inside this callback, so papers are
                       // read one at a time in reference order.
                       self->load(next + 1, std::move(gathered));
                   });
}

void PaperSearchView::loaded(std::vector<CheckCore::Paragraph> paragraphs) {
    // The filter is built over the same paragraphs, in the same order, as the model rows added
    // below, so row i is paragraph i.
    filter_ = std::make_unique<ParagraphFilter>(paragraphs, UILanguage::locale());
    model_->clear();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        auto* item = new QStandardItem(QString::fromStdString(localizedFormat("compare.page", {paragraphs[i].page})) +
                                       "\n" + shortened(paragraphs[i].text));
        item->setData(static_cast<qulonglong>(i), positionRole);
        item->setEditable(false);
        model_->appendRow(item);
    }
    // `paragraphs_` is set only here, so `paragraphs`, `results` and `pick` see nothing until
    // every paper has been read.
    paragraphs_ = std::move(paragraphs);
    // The rows were added while the proxy still used the previous filter, so the query is applied
    // again now that `filter_` holds this one.
    static_cast<QueryProxy*>(shown_)->setQuery(field_->text());
    progress_->hide();
    field_->show();
    list_->show();
    field_->setFocus();
}

std::vector<CheckCore::Paragraph> PaperSearchView::results() const {
    std::vector<CheckCore::Paragraph> shown;
    if (!paragraphs_ || !filter_) return shown;
    // Runs the same query string the proxy uses and maps the returned indices to paragraphs.
    for (std::size_t i : filter_->matching(field_->text().toStdString())) shown.push_back((*paragraphs_)[i]);
    return shown;
}

void PaperSearchView::pick(const QModelIndex& index) {
    if (!paragraphs_ || !index.isValid()) return;
    // Reads the stored index rather than the proxy row, which would differ once rows are filtered
    // out.
    const auto position = index.data(positionRole).toULongLong();
    if (position >= paragraphs_->size()) return;
    // The sheet stays as it is: the host takes the paragraph and closes it.
    if (onPick_) onPick_((*paragraphs_)[position]);
}

}  // namespace QuorlatCheck
