#pragma once
// The JSON forms of the PaperSources area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/PaperSources/FamilyCatalog.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// Unknown keys are ignored; every listed key but "id" must have its
// type. Throws QuorlatSupport::JsonError naming the key.
QuorlatAST::Block fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<QuorlatAST::Block>);
QuorlatAST::AST fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<QuorlatAST::AST>);

QuorlatSupport::Json toJSON(const FamilyCatalog::Highlight& record);
FamilyCatalog::Highlight fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyCatalog::Highlight>);

QuorlatSupport::Json toJSON(const FamilyCatalog::Notice& record);
FamilyCatalog::Notice fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyCatalog::Notice>);

QuorlatSupport::Json toJSON(const FamilyCatalog::Paper& record);
FamilyCatalog::Paper fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyCatalog::Paper>);

QuorlatSupport::Json toJSON(const FamilyCatalog::Library& record);
FamilyCatalog::Library fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyCatalog::Library>);

}  // namespace CheckCore
