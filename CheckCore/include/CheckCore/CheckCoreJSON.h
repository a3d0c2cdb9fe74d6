#pragma once
// The JSON forms of every CheckCore record, for code that reads or writes them
// as JSON (the probe prints them); the records themselves are in CheckCore/CheckCore.h.

#include "CheckCore/Family/JSONForms.h"
#include "CheckCore/Golden/JSONForms.h"
#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/PDFLines/JSONForms.h"
#include "CheckCore/PDFManuscript/JSONForms.h"
#include "CheckCore/PaperSources/JSONForms.h"
#include "CheckCore/Readers/JSONForms.h"
#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Retrieval/JSONForms.h"
#include "CheckCore/Text/JSONForms.h"
#include "CheckCore/Trail/JSONForms.h"
