#include "QuorlatCheck/SettingsWindow/AppInfo.h"

#include <QString>
#include <QSysInfo>
#include <fstream>
#include <sstream>

#include "QuorlatCheck/Support/AppVersion.h"
#include "QuorlatSupport/PercentEncoding.h"

namespace QuorlatCheck {

AppInfo AppInfo::standard() {
    AppInfo info;
    info.displayName = QUORLAT_APP_DISPLAY_NAME;
    info.version = appVersion();
    if (info.version.empty()) info.version = "1.0";
    info.build = QUORLAT_APP_BUILD;
    info.supportAddress = QUORLAT_SUPPORT_ADDRESS;
    info.productPage = QUORLAT_PRODUCT_PAGE;
    info.termsURL = QUORLAT_TERMS_URL;
    info.makerSite = QUORLAT_MAKER_SITE;
    return info;
}

DeviceInfo DeviceInfo::current() {
    return {QSysInfo::productType().toStdString(), QSysInfo::productVersion().toStdString(), deviceModel()};
}

std::string deviceModel(const std::string& dmiFile) {
    std::ifstream in(dmiFile);
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

std::string supportMailBody(const AppInfo& app, const DeviceInfo& device, std::string_view languageCode) {
    std::string body = "\n\n\u2014\n";
    body += app.displayName + " " + app.version + " (" + app.build + ")\n";
    body += device.systemName + " " + device.systemVersion + ", " + device.model + "\n";
    body += languageCode;
    return body;
}

std::string supportMailURL(const AppInfo& app, const DeviceInfo& device, std::string_view languageCode) {
    const std::string& address = app.supportAddress;
    const bool plain = !address.empty() && address.find_first_of("?#&/ \t\r\n%") == std::string::npos &&
                       address.find('@') != std::string::npos;
    if (!plain) return "mailto:" + QuorlatSupport::percentEncoded(address);
    return "mailto:" + address + "?subject=" + QuorlatSupport::percentEncoded(app.displayName) +
           "&body=" + QuorlatSupport::percentEncoded(supportMailBody(app, device, languageCode));
}

}  // namespace QuorlatCheck
