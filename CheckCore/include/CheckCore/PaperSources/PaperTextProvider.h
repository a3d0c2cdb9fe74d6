#pragma once
// The one interface through which retrieval gets a cited paper's text. Every
// paper source implements it: the folder of PDFs, the texts received from
// sibling applications, the application's picked papers, test fakes.

#include <optional>

#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"

namespace CheckCore {

class PaperTextProvider {
public:
    virtual ~PaperTextProvider() = default;

    // The paper text of a reference. Nothing: this source has no paper for
    // it (the checker reports "no_pdf"). A text with `unreadable` set: the
    // paper exists but gave no usable text ("unreadable_pdf"). Never throws.
    // May be called from several threads at once, so implementations guard
    // their own state.
    virtual std::optional<PaperText> text(const Reference& reference) = 0;
};

}  // namespace CheckCore
