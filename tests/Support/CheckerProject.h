#pragma once
// The checker fixture (tests/fixtures/checker: a LaTeX manuscript citing two
// papers whose texts lie in texts/, and a key its bibliography lacks)
// copied into a temporary folder and checked there with quorlat-probe check.

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace TestSupport {

struct CheckerProject : TempFolder {
    explicit CheckerProject(const std::string& prefix) : TempFolder(prefix) {
        std::filesystem::copy(std::filesystem::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/checker", path(),
                              std::filesystem::copy_options::recursive);
    }
    // quorlat-probe check of the manuscript with its texts and bibliography,
    // and `options`, run in the folder.
    ProbeRunner::Outcome check(const std::string& options) const {
        return ProbeRunner::runCapturingErrors(
            "cd " + ProbeRunner::quote(path().string()) + " && " +
                ProbeRunner::quote(std::filesystem::absolute(ProbeRunner::probePath()).string()) +
                " check manuscript.tex --texts texts --bib references.bib " + options,
            path() / "run");
    }
    // The audit trail the checks left beside the manuscript.
    nlohmann::json trail() const {
        std::ifstream in(path() / "manuscript.tex.quorlat-check.json");
        return nlohmann::json::parse(in);
    }
};

}  // namespace TestSupport
