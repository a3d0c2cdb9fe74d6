/*
 * Builds the panel's widgets once and stacks them in one column. refresh then reads a
 * CompareContent and only sets texts and visibility, so it can run any number of times. The three
 * buttons only emit signals; the owner of the panel decides what stepping, searching or opening
 * does.
 */
#include "QuorlatCheck/Results/PassagePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/CompareContent.h"
#include "QuorlatCheck/Results/MarkedText.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

namespace QuorlatCheck {

namespace {

// An icon-only button until a text is set. autoDefault is off so that, inside a dialog, a focused
// button does not become the default that Enter presses.
QPushButton* smallButton(std::string_view symbol, const char* identifier, QWidget* parent) {
    auto* button = new QPushButton(symbolIcon(symbol), QString(), parent);
    button->setObjectName(identifier);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

PassagePanel::PassagePanel(QWidget* parent) : RoundedPanel(parent) {
    setObjectName("ui.compare.passagePanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(captionLabel(uiText("compare.paper"), this, true));
    // The stretch pushes the position count to the right edge of the header row.
    header->addStretch();
    position_ = captionLabel({}, this);
    position_->setObjectName("ui.compare.position");
    // Kept on one line so a count like "2 of 5" never wraps.
    position_->setWordWrap(false);
    header->addWidget(position_);
    column->addLayout(header);
    // At most two lines of the title.
    title_ = new LineLimitedLabel(2, this);
    title_->setObjectName("ui.compare.paper_title");
    scaleFont(*title_, 0.95, true);
    column->addWidget(title_);
    page_ = captionLabel({}, this);
    page_->setObjectName("ui.compare.page");
    column->addWidget(page_);
    text_ = new MarkedText(this);
    text_->setObjectName("ui.compare.passage");
    column->addWidget(text_);
    legend_ = captionLabel(uiText("compare.legend"), this);
    legend_->setObjectName("ui.compare.legend");
    column->addWidget(legend_);
    noPassage_ = captionLabel(uiText("compare.no_passage"), this);
    noPassage_->setObjectName("ui.compare.no_passage");
    // Shown instead of the page, passage text and legend when there is no passage to show.
    column->addWidget(noPassage_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    another_ = smallButton("arrow.triangle.2.circlepath", "ui.compare.another", this);
    search_ = smallButton("magnifyingglass", "ui.compare.search", this);
    search_->setText(uiText("compare.search"));
    open_ = smallButton("arrow.up.forward.app", "ui.compare.open_quorlat", this);
    open_->setText(uiText("family.compare.open"));
    for (QPushButton* button : {another_, search_, open_}) buttons->addWidget(button);
    buttons->addStretch();
    column->addLayout(buttons);
    // The trailing stretch keeps everything at the top when the panel is taller than its content.
    column->addStretch();
    connect(another_, &QPushButton::clicked, this, &PassagePanel::anotherRequested);
    connect(search_, &QPushButton::clicked, this, &PassagePanel::searchRequested);
    connect(open_, &QPushButton::clicked, this, &PassagePanel::openRequested);
}

void PassagePanel::refresh(const CompareContent& content) {
    const auto candidates = content.passageCandidates();
    const bool chosen = content.state.chosen.has_value();
    // The count appears only while browsing candidates, meaning nothing is chosen and there are
    // two or more candidates. Example: shownPosition 0 with 3 candidates formats 1 and 3.
    const bool counts = !chosen && candidates.size() >= 2;
    position_->setText(counts ? QString::fromStdString(localizedFormat(
                                    "compare.passage_of", {static_cast<std::int64_t>(content.shownPosition() + 1),
                                                           static_cast<std::int64_t>(candidates.size())}))
                              : QString());
    position_->setVisible(counts);

    const std::optional<ShownPassage> shown = content.shownPassage();
    std::optional<std::string> title;
    if (shown) title = content.paperTitle(shown->key);
    // With no title the label keeps its previous text but is hidden.
    if (title) setContentText(*title_, *title);
    title_->setVisible(title.has_value());
    if (shown) {
        std::string page = localizedFormat("compare.page", {shown->paragraph.page});
        // A highlight passage gets " · " and the localized highlight note appended to its page
        // line.
        if (shown->paragraph.kind == CheckCore::Paragraph::Kind::highlight)
            page += " \u00B7 " + localized("compare.your_highlight");
        page_->setText(QString::fromStdString(page));
        // The highlighter compares the passage with the claim's text to mark what they share.
        text_->display(shown->paragraph.text, Highlighter::passage(shown->paragraph.text, content.result.claim.text));
    }
    page_->setVisible(shown.has_value());
    text_->setVisible(shown.has_value());
    legend_->setVisible(shown.has_value());
    noPassage_->setVisible(!shown);

    // The same button steps to another candidate, or returns to the candidates when a passage was
    // chosen.
    another_->setText(uiText(chosen ? "compare.back_to_candidates" : "compare.another"));
    // Hidden when nothing is chosen and there are fewer than two candidates, because there is
    // nowhere to step.
    another_->setVisible(chosen || candidates.size() >= 2);
    // Search is offered only when the result has references and its bucket is not unverifiable.
    search_->setVisible(!content.result.references.empty() && content.bucket() != ClaimBucket::unverifiable);
    // Open appears only when a sibling link exists.
    open_->setVisible(content.siblingLink().has_value());
}

}  // namespace QuorlatCheck
