#pragma once
// One section of a result list: an optional header, its rows and an
// optional footer, as a grouped list shows them. Sections are kept and
// updated in place; only their rows come and go.

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <string_view>

#include "QuorlatCheck/Results/BucketAppearance.h"

namespace QuorlatCheck {

class ResultSection : public QWidget {
    Q_OBJECT
public:
    explicit ResultSection(QWidget* parent = nullptr);

    QLabel* header() const noexcept { return header_; }
    QLabel* footer() const noexcept { return footer_; }
    QVBoxLayout* rows() const noexcept { return rows_; }
    // Empty texts hide the header or footer.
    void setHeader(const QString& text);
    void setFooter(const QString& text);

private:
    QLabel* header_;
    QWidget* body_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// The text of a key in the interface language.
QString uiText(std::string_view key);
// A plain-text label that wraps (interface texts and quoted texts alike:
// nothing from outside is ever read as markup).
QLabel* plainLabel(const QString& text, QWidget* parent);
// A small caption in the secondary colour, semibold when asked.
QLabel* captionLabel(const QString& text, QWidget* parent, bool semibold = false);
// Shrinks or grows a widget's font, bold or not.
void scaleFont(QWidget& widget, double factor, bool bold = false);
// Draws the widget's text in a colour.
void setTextColour(QWidget& widget, const QColor& colour);
// A label showing a symbol and a text side by side.
QWidget* symbolLabel(std::string_view symbol, const QString& text, const QColor& colour, QWidget* parent,
                     QLabel** textLabel = nullptr);

}  // namespace QuorlatCheck
