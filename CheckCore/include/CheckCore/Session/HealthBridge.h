#pragma once
// The join between a manuscript's check and the reference-health check:
// the health input built from what the readers produced, and the issues
// "retracted" and "reference_not_found" added to the results whose cited
// references the health report shows as retracted (or under an expression
// of concern) or as not found. Pure functions, safe on any thread.

#include <optional>
#include <stop_token>
#include <vector>

#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/Reference.h"
#include "CheckCore/Session/HealthOptions.h"
#include "ReferenceHealth/Model/HealthInput.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/ReferenceItem.h"

namespace CheckCore {

struct HealthBridge {
    HealthBridge() = delete;

    // One item per BibTeX entry, in entry order, without entry types; the
    // keys of all entries as the defined keys (present, possibly empty);
    // every key the manuscript cites (Manuscript::citedKeys, and every
    // entry after "\nocite{*}") when a manuscript is given, else absent.
    static ReferenceHealth::HealthInput input(const std::vector<BibTeXReader::Entry>& entries,
                                              const Manuscript* manuscript);

    // The references the citations carry, for manuscripts without
    // bibliography files: one item per key at its first citation (the
    // embedded reference, else one that holds only the key), in order of
    // first citation; no cited or defined key sets.
    static ReferenceHealth::HealthInput input(const Manuscript& manuscript);

    // The item of a reference: key, DOI, title, authors, year, journal,
    // volume and pages as they are; nothing else.
    static ReferenceHealth::ReferenceItem item(const Reference& reference);

    // One health check with a fresh checker over the options, the system
    // clock and a wait that ends early when `stop` is requested. Never
    // fails: whatever went wrong is inside the report. `progress` is handed
    // to the checker unchanged.
    static ReferenceHealth::HealthReport check(const ReferenceHealth::HealthInput& input, const HealthOptions& options,
                                               const ReferenceHealth::ReferenceHealthChecker::Progress& progress = {},
                                               std::stop_token stop = {});

    // The results with the health issues added (same length and order).
    // For each key a claim cites, the report's first item of that key adds
    // "retracted" when any finding is a retraction or an expression of
    // concern, and "reference_not_found" when the reference was not found.
    // Issues already present are not added again; new ones go at the end in
    // the order they arise; nothing else changes.
    static std::vector<CheckResult> annotate(std::vector<CheckResult> results,
                                             const ReferenceHealth::HealthReport& report);
};

}  // namespace CheckCore
