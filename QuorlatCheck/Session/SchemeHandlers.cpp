// Which sibling applications are installed: the desktop's default handler
// for a URL scheme, as GIO finds it among the x-scheme-handler entries of
// the .desktop files and mimeapps.list in the XDG data and config folders.

#include <gio/gio.h>

#include <string>

#include "QuorlatCheck/Session/FamilyTextCenter.h"

namespace QuorlatCheck {

bool schemeHasHandler(const std::string& scheme) {
    if (scheme.empty()) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

}  // namespace QuorlatCheck
