// The typed store looks at its file on every read and rewrites it under the lock on every
// write; these measure what that costs with a file of the program's usual size.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "services/ProgramSetupRegistry.h"
#include "services/SetupStoreFile.h"

namespace {

using quillary::TProgramSetupRegistry;

// A store holding as many values as the program keeps.
void FillStore(TProgramSetupRegistry& store) {
    for (int i = 0; i < 30; ++i) store.WriteString("Setting" + std::to_string(i), "/home/user/Documents/Diagrams");
}

void BM_TypedStoreRead(benchmark::State& state) {
    QTemporaryDir folder;
    TProgramSetupRegistry store("Software\\Oxvane\\Quillary", false, folder.filePath("Quillary.reg"));
    FillStore(store);
    for (auto _ : state) benchmark::DoNotOptimize(store.ReadString("Setting29"));
}
BENCHMARK(BM_TypedStoreRead);

void BM_TypedStoreWrite(benchmark::State& state) {
    QTemporaryDir folder;
    TProgramSetupRegistry store("Software\\Oxvane\\Quillary", false, folder.filePath("Quillary.reg"));
    FillStore(store);
    int value = 0;
    for (auto _ : state) store.WriteInteger("Zoom", ++value);
}
BENCHMARK(BM_TypedStoreWrite);

// The settings written at exit, in one group.
void BM_TypedStoreExitWrites(benchmark::State& state) {
    QTemporaryDir folder;
    TProgramSetupRegistry store("Software\\Oxvane\\Quillary", false, folder.filePath("Quillary.reg"));
    FillStore(store);
    int value = 0;
    for (auto _ : state) {
        quillary::TSetupUpdate update(store);
        for (int i = 0; i < 20; ++i) store.WriteInteger("Exit" + std::to_string(i), ++value);
        update.Commit();
    }
}
BENCHMARK(BM_TypedStoreExitWrites);

// A damaged or hostile store file of many values must still be read in linear time.
void BM_ParseManyValues(benchmark::State& state) {
    std::string text = "[Software\\Oxvane\\Quillary]\n";
    for (int i = 0; i < state.range(0); ++i) text += "Name" + std::to_string(i) + "=int:" + std::to_string(i) + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(quillary::TSetupStoreData::Parse(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseManyValues)->Range(1 << 10, 1 << 19)->Complexity();

}  // namespace

BENCHMARK_MAIN();
