#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {

CheckRequest::CheckRequest(Manuscript manuscript, LibraryIndex library, std::shared_ptr<PaperTextProvider> texts,
                           RuleJudge rules, std::shared_ptr<ModelBackedJudge> model,
                           std::optional<std::uint64_t> deviceMemory, std::uint64_t minimumModelMemory,
                           std::optional<Trail> previous, std::optional<ReferenceHealth::HealthInput> health,
                           HealthOptions healthOptions, std::optional<ReferenceHealth::HealthReport> precomputedHealth,
                           std::optional<std::filesystem::path> trailURL, std::int64_t saveEvery, std::string runID,
                           std::string toolVersion, std::string libraryType, std::string engine, std::int64_t topK,
                           std::optional<EmbeddingRetrieval> embedding, std::shared_ptr<TextEmbedder> embedder)
    : manuscript(std::move(manuscript)),
      library(std::move(library)),
      texts(std::move(texts)),
      rules(std::move(rules)),
      model(std::move(model)),
      deviceMemory(deviceMemory),
      minimumModelMemory(minimumModelMemory),
      previous(std::move(previous)),
      health(std::move(health)),
      healthOptions(std::move(healthOptions)),
      precomputedHealth(std::move(precomputedHealth)),
      trailURL(std::move(trailURL)),
      saveEvery(saveEvery),
      runID(std::move(runID)),
      toolVersion(std::move(toolVersion)),
      libraryType(std::move(libraryType)),
      engine(std::move(engine)),
      topK(topK),
      embedding(std::move(embedding)),
      embedder(std::move(embedder)) {}

CheckRequest::CheckRequest(Manuscript manuscript, LibraryIndex library, std::shared_ptr<PaperTextProvider> texts,
                           RuleJudge rules, std::shared_ptr<ModelBackedJudge> model,
                           std::optional<std::uint64_t> deviceMemory, std::optional<Trail> previous,
                           std::optional<ReferenceHealth::HealthInput> health, HealthOptions healthOptions,
                           std::optional<ReferenceHealth::HealthReport> precomputedHealth,
                           std::optional<std::filesystem::path> trailURL, std::int64_t saveEvery, std::string runID,
                           std::string toolVersion, std::string libraryType, std::string engine, std::int64_t topK,
                           std::optional<EmbeddingRetrieval> embedding, std::shared_ptr<TextEmbedder> embedder)
    : CheckRequest(std::move(manuscript), std::move(library), std::move(texts), std::move(rules), std::move(model),
                   deviceMemory, CheckPlan::defaultMinimumModelMemory, std::move(previous), std::move(health),
                   std::move(healthOptions), std::move(precomputedHealth), std::move(trailURL), saveEvery,
                   std::move(runID), std::move(toolVersion), std::move(libraryType), std::move(engine), topK,
                   std::move(embedding), std::move(embedder)) {}

std::pair<CheckMode, CheckPlan::Reason> CheckRequest::plan() const {
    return CheckPlan::decide(model.get(), deviceMemory, minimumModelMemory);
}

}  // namespace CheckCore
