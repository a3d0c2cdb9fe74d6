#pragma once
// Positioned text lines of a PDF handed to the reference-list splitter, and
// the size of every page read: the splitter's own records, which the PDF
// layer fills (PDFLineText::fragments).

#include "ReferenceHealth/ReferenceSplitter/TextFragment.h"

namespace CheckCore {

using TextFragment = ReferenceHealth::TextFragment;
using PageSize = ReferenceHealth::PageSize;

}  // namespace CheckCore
