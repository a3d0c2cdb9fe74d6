#pragma once
// The JSON forms of every ReferenceHealth record, for code that reads or writes them
// as JSON (the probe prints them); the records themselves are in ReferenceHealth/ReferenceHealth.h.

#include "ReferenceHealth/Cache/JSONForms.h"
#include "ReferenceHealth/Matching/JSONForms.h"
#include "ReferenceHealth/Model/JSONForms.h"
#include "ReferenceHealth/RawReference/JSONForms.h"
#include "ReferenceHealth/ReferenceSplitter/JSONForms.h"
