#pragma once
// The paper search of the compare screen: a sheet over the screen that reads
// the texts of every paper a result cites, one after another off the
// interface thread, then lists their searchable paragraphs (page and text)
// under a search field that filters them as the user types. Clicking a
// paragraph hands it to `onPick`; the host closes the sheet. Closing it
// while papers are still read is safe: what arrives later is dropped.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "QuorlatCheck/Results/ParagraphFilter.h"

class QLineEdit;
class QListView;
class QProgressBar;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace QuorlatCheck {

class CheckRun;

class PaperSearchView : public QDialog {
    Q_OBJECT
public:
    PaperSearchView(CheckRun& run, CheckCore::CheckResult result,
                    std::function<void(const CheckCore::Paragraph&)> onPick, QWidget* parent = nullptr);
    ~PaperSearchView() override;

    // Absent until every paper was read.
    const std::optional<std::vector<CheckCore::Paragraph>>& paragraphs() const noexcept { return paragraphs_; }
    // The paragraphs shown for the current query, in loaded order.
    std::vector<CheckCore::Paragraph> results() const;

private:
    void load(std::size_t next, std::vector<CheckCore::Paragraph> gathered);
    void loaded(std::vector<CheckCore::Paragraph> paragraphs);
    void pick(const QModelIndex& index);

    CheckRun& run_;
    const CheckCore::CheckResult result_;
    std::function<void(const CheckCore::Paragraph&)> onPick_;
    std::optional<std::vector<CheckCore::Paragraph>> paragraphs_;
    std::unique_ptr<ParagraphFilter> filter_;
    QProgressBar* progress_ = nullptr;
    QLineEdit* field_ = nullptr;
    QListView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* shown_ = nullptr;
};

}  // namespace QuorlatCheck
