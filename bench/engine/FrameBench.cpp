// The cost of one frame with 10,000 elements and 1,000 waiting routines.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"

namespace {

using namespace kelvo;

// Does next to nothing, so the measured time is the engine's cost of calling it.
class Ticker : public Component {
public:
    int ticks = 0;

protected:
    void Update() override { ++ticks; }
};

class Waiter : public Component {
public:
    // Never returns; the offset fixes the kind of wait for good. Offset 1 waits 0.05 s each time,
    // offset 7 waits 0 s, and offset 2 polls a condition that holds on every fourth call.
    Routine Loop(int offset) {
        for (;;) {
            if (offset % 3 == 0) co_await NextFrame();
            else if (offset % 3 == 1) co_await WaitSeconds(0.05 * (offset % 7));
            else co_await WaitUntil([this] { return ++polls % 4 == 0; });
        }
    }
    int polls = 0;
};

// 10,000 elements in a tree 100 wide and 100 deep; every tenth element has a per-frame
// component, and 1,000 of them run a waiting routine each.
void BuildScene(Engine& engine, int elements, int routines) {
    Element& root = engine.ActiveScene().CreateRoot("Root");
    int made = 1, withRoutine = 0;
    for (int branch = 0; made < elements; ++branch) {
        Element* parent = &root.CreateChild("Branch" + std::to_string(branch));
        ++made;
        for (int depth = 0; depth < 99 && made < elements; ++depth, ++made) {
            parent = &parent->CreateChild("Node" + std::to_string(depth));
            if (made % 10 == 0) parent->AddComponent<Ticker>();
            // Spaces the routines evenly: 10000 / 1000 puts one on every tenth element. There must
            // be at least as many elements as routines, or the divisor becomes 0.
            if (withRoutine < routines && made % (elements / routines) == 0) {
                auto& w = parent->AddComponent<Waiter>();
                w.StartRoutine(w.Loop(withRoutine++));
            }
        }
    }
}

void BM_Frame(benchmark::State& state) {
    Engine engine;
    BuildScene(engine, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Gets the start of the components and routines out of the way before timing.
    engine.RunFrames(10);
    for (auto _ : state) engine.RunFrame();
    // Reports the routines really running, as a check on the scene.
    state.counters["routines"] = static_cast<double>(engine.RoutineCount());
}
BENCHMARK(BM_Frame)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
