// The upgrade of a settings file with stray keys, run by hand:
//   cmake --preset bench && cmake --build build-bench --target settings_bench
//   build-bench/bench/settings/settings_bench
// The time should grow with the file's size, not with its square.
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A default file with `stray` extra keys in its block, below the 16384-byte check limit.
std::string FileWithStrayKeys(int stray) {
    std::string text = std::string(kVersionLine) + "\n.BEGIN\n";
    for (int i = 0; i < stray; ++i) {
        text += 'X';
        text += std::to_string(i);
        text += "=\n";
    }
    text += ".END\n";
    return text;
}

void BM_UpgradeWithStrayKeys(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "vexal-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/Vexal.ini";
    const std::string text = FileWithStrayKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        WriteTextFile(path, text);
        SettingsFileDiff diff;
        CheckSettingsFile(path, diff);
        state.ResumeTiming();
        benchmark::DoNotOptimize(UpgradeSettingsFile(path, diff));
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(folder);
}
// 2000 stray keys make a file of about 14 KB.
BENCHMARK(BM_UpgradeWithStrayKeys)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity();

} // namespace

BENCHMARK_MAIN();
