// The engine's animation at frame rate: envelope evaluation (the work every animated
// channel does each frame), an item's local matrix from its nine channels, skinning
// and morphing of a large mesh. The counter "allocs" is the number of heap allocations
// per iteration inside the timed loops (operator new is replaced below and counts while
// a loop runs); per-frame evaluation must make none. BM_CounterControl allocates once
// per iteration to show that the counter sees allocations.

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/Bone.h"
#include "engine/KeyedMotion.h"
#include "engine/MorphDeformer.h"
#include "engine/SkinDeformer.h"
#include "lightwave/Envelope.h"


namespace {

using namespace vexcode;

// `count` keys a third of a second apart cycling through the shapes (TCB with tension,
// continuity and bias, Hermite, Bezier, Linear, Stepped, 2D Bezier), repeating after
// the last key.
Envelope make_envelope(int count, int32_t only_shape = -1) {
    Envelope e;
    for (int i = 0; i < count; ++i) {
        EnvelopeKey k;
        k.time = float(i) / 3.0f;
        k.value = float(i % 7) - 0.5f * float(i % 3);
        k.shape = only_shape >= 0 ? only_shape : i % 6;
        k.p0 = 0.1f * float(i % 4);
        k.p1 = -0.2f * float(i % 3);
        k.p2 = 0.05f + 0.1f * float(i % 2);
        k.p3 = 0.3f;
        e.appendKey(k);
    }
    e.post = Envelope::kRepeat;
    return e;
}

// Times advance by one frame at 60 fps and run twice over the keys (the second pass
// wrapped by the repeat behaviour).
void BM_EnvelopeAdvancing(benchmark::State& state) {
    const int keys = int(state.range(0));
    Envelope e = make_envelope(keys);
    const float span = float(keys - 1) / 3.0f;
    float t = 0.0f, sum = 0.0f;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            sum += e.evaluate(t);
            t += 1.0f / 60.0f;
            if (t > 2.0f * span) t -= 2.0f * span;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeAdvancing)->Arg(2)->Arg(16)->Arg(128)->Arg(1024);

// The worst case for the cached index: every evaluation jumps across the whole channel.
void BM_EnvelopeJumping(benchmark::State& state) {
    const int keys = int(state.range(0));
    Envelope e = make_envelope(keys);
    const float span = float(keys - 1) / 3.0f;
    float sum = 0.0f;
    bool start = false;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            sum += e.evaluate(start ? 0.1f : span - 0.1f);
            start = !start;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeJumping)->Arg(16)->Arg(1024);

// One shape at a time, advancing: the 2D Bezier's bisection against the plain blends.
void BM_EnvelopeShape(benchmark::State& state) {
    Envelope e = make_envelope(64, int32_t(state.range(0)));
    const float span = 63.0f / 3.0f;
    float t = 0.0f, sum = 0.0f;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            sum += e.evaluate(t);
            t += 1.0f / 60.0f;
            if (t > span) t -= span;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeShape)->DenseRange(0, 5);

// An item's local matrix with all nine channels keyed: nine evaluations plus the
// look-ahead position for the path, and the matrix products.
void BM_KeyedMotionLocalMatrix(benchmark::State& state) {
    KeyedMotion motion;
    for (int c = 0; c < 9; ++c) motion.channels.channels[c] = make_envelope(32);
    motion.heading_controller = motion.pitch_controller = int32_t(state.range(0));
    HMatrix m;
    float t = 0.0f, sum = 0.0f;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            motion.localMatrix(m, t, nullptr, nullptr);
            sum += m.m[12];
            t += 1.0f / 60.0f;
            if (t > 10.0f) t -= 10.0f;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyedMotionLocalMatrix)->Arg(KeyedMotion::kKeys)->Arg(KeyedMotion::kAlignToPath);

// Skinning a 100,000-vertex mesh with `influences` bones (every vertex weighted by
// each); items are vertices.
void BM_SkinDeform(benchmark::State& state) {
    const int32_t vertices = 100000;
    const int influences = int(state.range(0));
    SkinDeformer skin;
    BufferT<Bone> bones;
    bones.append(influences, Bone());
    BufferT<const Bone*> bone_list;
    for (int i = 0; i < influences; ++i) {
        bones[i].current.rotateZ(float(10 * i));
        bones[i].current.translate(0, float(i), 0);
        bone_list.append(&bones[i]);
        SkinDeformer::Influence inf;
        inf.bone = i;
        inf.weights.append(vertices, 1.0f / float(influences));
        skin.influences.append(inf);
    }
    BufferT<Point3> base, points, scratch;
    for (int32_t v = 0; v < vertices; ++v) base.append({float(v % 100), float(v / 100 % 100), float(v / 10000)});
    points = base;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            // A deformable mesh starts every frame from its base positions.
            for (int32_t v = 0; v < vertices; ++v) points[v] = base[v];
            skin.deform(points.data(), vertices, bone_list.data(), influences, scratch);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_SkinDeform)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Morphing a 100,000-vertex mesh between two of three targets; items are vertices.
void BM_MorphBlend(benchmark::State& state) {
    const int32_t vertices = 100000;
    BufferT<Point3> targets[3], points;
    for (int i = 0; i < 3; ++i)
        for (int32_t v = 0; v < vertices; ++v) targets[i].append({float(v), float(i), float(v % 7)});
    const BufferT<Point3>* target_list[3] = {&targets[0], &targets[1], &targets[2]};
    points.append(vertices, Point3{});
    MorphDeformer morph;
    morph.amount.channels[0].value = 1.5f;
    {
        bench::Counting counting(state);
        for (auto _ : state) {
            morph.apply(points.data(), vertices, target_list, 3, 0.0f);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_MorphBlend)->Unit(benchmark::kMicrosecond);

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
