#pragma once
// Qt's warnings and errors become breadcrumbs of the crash reporter while it
// runs (scrubbed by its callback as they are kept), and still reach the
// handler that was there before.

namespace QuorlatCheck {

// Installs the message handler once (UI thread, at start-up).
void recordQtMessagesAsBreadcrumbs();

}  // namespace QuorlatCheck
