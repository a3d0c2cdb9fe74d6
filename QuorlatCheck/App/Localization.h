#pragma once
// Every text the application shows is looked up by key ("open.error.unreadable")
// in the interface's string table. The English table is compiled in from
// Texts/en.json. A key the table lacks gives the key itself. Safe from any
// thread: the table is read once and never changed.

#include <string>
#include <string_view>

namespace QuorlatCheck {

std::string localized(std::string_view key);

}  // namespace QuorlatCheck
