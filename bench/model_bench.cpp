// Evaluation of keyframe controllers at advancing times, as every animated parameter
// of every drawn effect does each frame. The counter "allocs" is the number of heap
// allocations per iteration made inside the timed loops (operator new is replaced
// below and counts while a loop runs); evaluation must make none. BM_CounterControl
// allocates once per iteration to show that the counter sees allocations.

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/AnimCurveC.h"
#include "model/FileRefKeyC.h"
#include "model/ValueKeyC.h"


namespace {

// A controller of `count` keys 64 ticks apart with every kind of segment: smooth TCB
// keys, linear and hold keys, eases; repeating after the last key.
AnimCurveC* make_curve(int count, int32_t type) {
    auto* curve = new AnimCurveC(type);
    const uint32_t kinds[] = {AnimKeyC::kSmooth, AnimKeyC::kSmooth, AnimKeyC::kLinear, AnimKeyC::kSmooth,
                              AnimKeyC::kHold};
    for (int i = 0; i < count; ++i) {
        auto* key = new ValueKeyC(curve->get_channel_count());
        float v[4] = {float(i % 7), float(i % 5) * 0.5f, float(i % 3), 1.0f};
        key->set_value(v);
        key->set_time(i * 64);
        key->set_flags(kinds[i % 5]);
        key->set_tension(0.1f * float(i % 4));
        key->set_continuity(-0.2f * float(i % 3));
        key->set_bias(0.15f * float(i % 2));
        if (i % 6 == 0) key->set_ease_out(0.3f);
        curve->append_key(key);
    }
    curve->set_after_mode(AnimCurveC::kRepeatSmooth);
    curve->sort_keys();
    curve->prepare();
    return curve;
}

void BM_EvaluateFloat(benchmark::State& state) {
    const int keys = int(state.range(0));
    AnimCurveC* curve = make_curve(keys, AnimCurveC::kFloat);
    const int32_t span = (keys - 1) * 64;
    int32_t t = 0;
    float sum = 0;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            sum += curve->evaluate_float(t);
            t += 37;  // about one frame at 60 fps and 2048 ticks per second
            if (t > 2 * span) t -= 2 * span;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    curve->release();
}
BENCHMARK(BM_EvaluateFloat)->Arg(2)->Arg(16)->Arg(128)->Arg(1024);

void BM_EvaluateColour(benchmark::State& state) {
    const int keys = int(state.range(0));
    AnimCurveC* curve = make_curve(keys, AnimCurveC::kColor);
    const int32_t span = (keys - 1) * 64;
    int32_t t = 0;
    RgbaC out;
    float sum = 0;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            curve->evaluate_rgba(t, out);
            sum += out.r + out.a;
            t += 37;
            if (t > 2 * span) t -= 2 * span;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    curve->release();
}
BENCHMARK(BM_EvaluateColour)->Arg(16)->Arg(1024);

void BM_EvaluateFile(benchmark::State& state) {
    const int keys = int(state.range(0));
    auto* curve = new AnimCurveC(AnimCurveC::kFile);
    for (int i = 0; i < keys; ++i) {
        auto* key = new FileRefKeyC();
        key->set_time(i * 64);
        key->set_time_offset(i);
        key->set_time_scale(1.5f);
        curve->append_key(key);
    }
    const int32_t span = (keys - 1) * 64;
    int32_t t = 0;
    int64_t sum = 0;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            FileRefC* handle = nullptr;
            int32_t local = 0;
            curve->evaluate_file(t, &handle, &local);
            sum += local;
            t += 37;
            if (t > span) t -= span;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    curve->release();
}
BENCHMARK(BM_EvaluateFile)->Arg(16)->Arg(1024);

void BM_CounterControl(benchmark::State& state) {
    bench::Counting counting(state);
    for (auto _ : state) {
        auto* p = new int(1);
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_CounterControl);

}  // namespace

BENCHMARK_MAIN();
