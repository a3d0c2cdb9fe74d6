// The judge model store timed on large files (bench/model-digest.sh and
// bench/model-download.sh run it):
//   bench-model-store digest FILE
//       the digest in the store's 8 MiB chunks; prints it and the seconds.
//   bench-model-store download URL SIZE DIGEST FOLDER
//       a whole download through the store on a Qt event loop; prints the
//       transfer and verify seconds, the final state and the progress
//       updates that reached the UI thread (count and per second).
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QuorlatCheck/OnDeviceModel/Files/ModelFiles.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"

using namespace QuorlatCheck;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int digest(const char* file) {
    const auto start = Clock::now();
    const std::string hex = sha256Hex(file, JudgeModelDownload::hashChunkBytes, {});
    std::printf("%s %.3f\n", hex.c_str(), secondsSince(start));
    return 0;
}

int download(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    JudgeModelStore::Environment environment;
    environment.model = {argv[2], "model.gguf", std::strtoull(argv[3], nullptr, 10), argv[4]};
    environment.folder = argv[5];
    JudgeModelStore store(environment);

    const auto start = Clock::now();
    double transfer = 0;
    int updates = 0;
    QObject::connect(&store, &JudgeModelStore::stateChanged, [&] {
        const auto state = store.state();
        if (state.phase == JudgeModelStore::Phase::downloading && state.fraction > 0) ++updates;
        if (state.phase == JudgeModelStore::Phase::verifying && transfer == 0) transfer = secondsSince(start);
        if (state.phase == JudgeModelStore::Phase::installed || state.phase == JudgeModelStore::Phase::failed ||
            state.phase == JudgeModelStore::Phase::notInstalled)
            app.quit();
    });
    QTimer::singleShot(0, &store, [&] { store.download(); });
    app.exec();
    const double total = secondsSince(start);
    const auto state = store.state();
    std::printf("transfer %.3f s, verify %.3f s, state %s %s, progress updates %d (%.1f per second)\n", transfer,
                total - transfer, caseName(state.phase), state.message.key.toStdString().c_str(), updates,
                transfer > 0 ? updates / transfer : 0.0);
    return state.phase == JudgeModelStore::Phase::installed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "digest") return digest(argv[2]);
    if (argc == 6 && std::string(argv[1]) == "download") return download(argc, argv);
    std::fprintf(stderr,
                 "usage: bench-model-store digest FILE\n"
                 "       bench-model-store download URL SIZE DIGEST FOLDER\n");
    return 2;
}
