#pragma once
// Everything ReferenceHealth offers its users (CheckCore, the probe, the
// application): the records, the reference text rules, matching, the health
// checker and its online services. The JSON forms of the records are in
// ReferenceHealth/ReferenceHealthJSON.h.

#include "ReferenceHealth/Cache/CacheEntry.h"
#include "ReferenceHealth/Cache/FileHealthCache.h"
#include "ReferenceHealth/Cache/HealthCache.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/Matching/LocalChecks.h"
#include "ReferenceHealth/Matching/MatchThresholds.h"
#include "ReferenceHealth/Matching/Matcher.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/HealthInput.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/ReferenceItem.h"
#include "ReferenceHealth/Model/WorkRecord.h"
#include "ReferenceHealth/Online/CurlHealthTransport.h"
#include "ReferenceHealth/Online/GateError.h"
#include "ReferenceHealth/Online/HealthClock.h"
#include "ReferenceHealth/Online/HealthExchange.h"
#include "ReferenceHealth/Online/HealthServices.h"
#include "ReferenceHealth/Online/HealthTransport.h"
#include "ReferenceHealth/Online/OpenAlex.h"
#include "ReferenceHealth/Online/RequestGate.h"
#include "ReferenceHealth/RawReference/RawReference.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"
#include "ReferenceHealth/ReferenceSplitter/SectionLine.h"
#include "ReferenceHealth/ReferenceSplitter/TextFragment.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"
