/*
 * `name` maps the event variant's active index to a fixed event name, so the names must stay in
 * the same order as `Value`'s alternatives.
 */
#include "CheckCore/Session/CheckEvent.h"

#include <array>

namespace CheckCore {

std::string_view CheckEvent::name() const noexcept {
    static constexpr std::array<std::string_view, std::variant_size_v<Value>> names{
        "started", "ruled", "rules_finished", "health", "judged", "saved", "save_failed", "finished"};
    return names[value.index()];
}

}  // namespace CheckCore
