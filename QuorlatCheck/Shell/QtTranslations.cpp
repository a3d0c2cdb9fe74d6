#include "QuorlatCheck/Shell/QtTranslations.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QuorlatCheck {

void applyInterfaceLanguage(AppLanguage language) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt names its files by locale ("qtbase_zh_CN"); the locale's own
    // fallbacks find them ("zh-Hans" gives zh_CN, "pt-PT" gives pt).
    auto translator = std::make_unique<QTranslator>();
    const QLocale locale(QString::fromUtf8(language.code().data(), static_cast<qsizetype>(language.code().size())));
    if (language != AppLanguage::Case::en &&
        translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed = translator.release();
        QCoreApplication::installTranslator(installed);
    }
    QGuiApplication::setLayoutDirection(language.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace QuorlatCheck
