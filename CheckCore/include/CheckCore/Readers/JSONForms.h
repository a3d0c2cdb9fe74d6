#pragma once
// The JSON forms of the Readers area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Readers/ZipArchive.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// Keys are the field names.
QuorlatSupport::Json toJSON(const ZipArchive::Entry& record);

}  // namespace CheckCore
