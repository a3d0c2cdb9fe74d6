#pragma once
// The pages of the settings window are forms: a scrolling column of
// sections, each with an optional header above its rows and an optional
// footer below them. Small builders for the rows the pages share (a title
// with a value, a link that opens an address) live here too.

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace QuorlatCheck {

class FormSection : public QFrame {
    Q_OBJECT
public:
    FormSection(const QString& header, const QString& footer, QWidget* parent);
    void addRow(QWidget* row);
    // A footer of the interface's own texts, one label each.
    void setFooter(const QStringList& texts);
    QLabel* header() const noexcept { return header_; }
    QWidget* footer() const noexcept { return footer_; }

private:
    QLabel* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    SettingsForm(const char* objectName, QWidget* parent);
    FormSection* addSection(const QString& header = {}, const QString& footer = {});
    // Any other part of the form (a section built elsewhere).
    void addPart(QWidget* part);
    QWidget* content() const noexcept { return content_; }

private:
    QWidget* content_;
    QVBoxLayout* column_;
};

// A row with a title on the leading side and a value on the trailing side;
// the value label is named `objectName`.
QWidget* valueRow(const QString& title, const QString& value, const char* objectName, QWidget* parent);
// A flat button that opens `url` through `open`; the address is kept in the
// button's "url" property.
QPushButton* linkButton(const QString& title, const char* icon, const QString& objectName, const QUrl& url,
                        std::function<void(const QUrl&)> open, QWidget* parent);
// A label of selectable plain text.
QLabel* selectableLabel(const QString& text, QWidget* parent);
// The secondary text colour of `widget`'s palette.
void setSecondary(QWidget* widget);

}  // namespace QuorlatCheck
