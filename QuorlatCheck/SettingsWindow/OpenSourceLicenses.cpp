#include "QuorlatCheck/SettingsWindow/OpenSourceLicenses.h"

#include <QFile>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck::OpenSourceLicenses {

const std::vector<Component>& components() {
    static const std::vector<Component> table{
        {"Quorlat Check", "GNU Affero General Public License 3.0 or later",
         "https://www.gnu.org/licenses/agpl-3.0.html", "QuorlatCheck-LICENSE.txt"},
        {"Qt", "GNU Lesser General Public License 3.0", "https://www.qt.io", "qt-LICENSE.txt"},
        {"MuPDF and the libraries it uses",
         "GNU Affero General Public License 3.0; FreeType, HarfBuzz, libjpeg, OpenJPEG, jbig2dec, Gumbo, MuJS, "
         "Little CMS and zlib licences",
         "https://mupdf.com", "mupdf-LICENSES.txt"},
        {"ICU", "Unicode License", "https://icu.unicode.org", "icu-LICENSE.txt"},
        {"libcurl", "curl License", "https://curl.se", "curl-LICENSE.txt"},
        {"{fmt}", "MIT License", "https://fmt.dev", "fmt-LICENSE.txt"},
        {"JSON for Modern C++", "MIT License", "https://github.com/nlohmann/json", "nlohmann-json-LICENSE.txt"},
        {"Expat", "MIT License", "https://libexpat.github.io", "expat-LICENSE.txt"},
        {"CLD2", "Apache License 2.0", "https://github.com/CLD2Owners/cld2", "cld2-LICENSE.txt"},
        {"libsecret", "GNU Lesser General Public License 2.1 or later", "https://gitlab.gnome.org/GNOME/libsecret",
         "libsecret-LICENSE.txt"},
        {"libuuid", "BSD 3-Clause License", "https://github.com/util-linux/util-linux", "libuuid-LICENSE.txt"},
        {"GLib", "GNU Lesser General Public License 2.1 or later", "https://gitlab.gnome.org/GNOME/glib",
         "glib-LICENSE.txt"},
        {"llama.cpp", "MIT License", "https://github.com/ggml-org/llama.cpp", "llama-cpp-LICENSE.txt"},
        {"Third-party code in llama.cpp", "MIT License", "https://github.com/ggml-org/llama.cpp",
         "llama-cpp-third-party-NOTICES.txt"},
        {"Qwen3-4B-Instruct-2507 (judging model, downloaded)", "Apache License 2.0",
         "https://huggingface.co/Qwen/Qwen3-4B-Instruct-2507", "qwen3-4b-instruct-2507-LICENSE.txt"},
        {"OpenSSL and zlib (update plug-in)", "Apache License 2.0, zlib License", "https://www.openssl.org",
         "update-plugin-LICENSES.txt"},
    };
    return table;
}

const std::vector<std::string>& sampleCitations() {
    static const std::vector<std::string> lines{
        "Lindqvist, M., Okafor, C. (2019). Street Trees and Summer Surface Temperatures in Three Mid-Sized Cities. "
        "Journal of Urban Climate Studies, 12, 101\u2013118. Written for this sample; not a published paper.",
        "Moreau, L., Brandt, D. (2020). Water Demand of Mature Street Trees During Drought. Arboriculture and Urban "
        "Forestry Letters, 3, 12\u201319. Written for this sample; not a published paper.",
        "Okafor, C., Ribeiro, A., Lindqvist, M. (2021). Canopy Cover and Heat-Related Emergency Visits: a "
        "Case-Crossover Study. Environmental Health Reports, 8, 44\u201357. Written for this sample; not a published "
        "paper.",
        "Hartmann, P. (2022). Green Roofs and Indoor Temperatures in Top-Floor Flats. Building and Climate, 30, "
        "220\u2013231. Cited by the sample without a PDF; not a published paper.",
    };
    return lines;
}

std::string validLicenseText(std::string bytes) {
    if (!QuorlatSupport::isValidUTF8(bytes)) return {};
    return bytes;
}

std::string licenseText(std::string_view resource) {
    QFile file(QStringLiteral(":/licenses/") +
               QString::fromUtf8(resource.data(), static_cast<qsizetype>(resource.size())));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return validLicenseText(bytes.toStdString());
}

}  // namespace QuorlatCheck::OpenSourceLicenses
