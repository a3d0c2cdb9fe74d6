// health FILE.bib... [--offline] [--crossref URL] [--openalex URL]
//        [--doi-resolver URL] [--cache FILE]: the online health report of
// the references of BibTeX files (read as one bibliography). --offline
// sends nothing; the URLs replace the services' addresses (a fake on this
// machine, for instance); --cache keeps the services' answers in a file
// between runs. Progress goes to standard error, the report to standard
// output.
#include <iostream>
#include <memory>

#include "../CheckInputs.h"

namespace {

Probe::Command health(
    "health", "health FILE.bib... [--offline] [--crossref URL] [--openalex URL] [--doi-resolver URL] [--cache FILE]",
    [](const Probe::Args& args) {
        std::vector<std::string> files;
        bool offline = false;
        std::optional<std::string> cachePath;
        CheckCore::HealthOptions options;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw Probe::UsageError(arg + " needs a value");
                return args[++i];
            };
            if (arg == "--offline")
                offline = true;
            else if (arg == "--crossref")
                options.settings.endpoints.crossref = value();
            else if (arg == "--openalex")
                options.settings.endpoints.openAlex = value();
            else if (arg == "--doi-resolver")
                options.settings.endpoints.doiResolver = value();
            else if (arg == "--cache")
                cachePath = value();
            else if (arg.rfind("--", 0) == 0)
                throw Probe::UsageError("unknown option " + arg);
            else
                files.push_back(arg);
        }
        if (files.empty()) throw Probe::UsageError("expected one or more BibTeX files");
        const QuorlatCheck::BibliographyReader::Result read = Probe::readBibliography(files);
        const auto input = CheckCore::HealthBridge::input(read.entries, nullptr);
        for (const auto& warning : read.warnings) std::cerr << "warning: " << warning << '\n';
        options.networkAllowed = [offline] { return !offline; };
        std::shared_ptr<ReferenceHealth::FileHealthCache> cache;
        if (cachePath) {
            cache = std::make_shared<ReferenceHealth::FileHealthCache>(*cachePath);
            options.cache = cache;
        }
        const auto report = CheckCore::HealthBridge::check(input, options, [](std::int64_t done, std::int64_t total) {
            std::cerr << "checked " << done << " of " << total << '\n';
        });
        if (cache) cache->flush();
        Probe::printJson(toJSON(report));
        return 0;
    });

}  // namespace
