// The frame cost of playing a LightWave scene through the "LW 3D Player" effect: the
// scene (grid objects of the tests' writer, 100,000 or a million polygons in all,
// each object keyed to turn, a light and a camera) is imported from disk by the "LW
// 3D Scene" importer, prepared with display lists as the player does, and each
// iteration draws one frame through the effect at the next 1/60 s: frame mapping,
// camera perspective, box and viewport, clear and the scene's render. The rasteriser
// finishes outside the timing: the figures are the wall time per frame of the
// import's engine and the effect, with the CPU time of the whole process beside it.
//
// Needs a display (run it under xvfb-run).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/gldevice/GLTestSupport.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "effects/LWPlayerEffectC.h"
#include "effects/LWSceneItemC.h"
#include "engine/Scene.h"
#include "helpers/LwoWriter.h"
#include "helpers/LwsWriter.h"
#include "helpers/TempDir.h"
#include "model/ParamGroupBaseC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLHeaders.h"
#include "support/RenderSettings.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kObjects = 10;

void BM_PlayerFrame(benchmark::State& state) {
    const auto polygons = uint32_t(state.range(0));
    testing_helpers::TempDir dir;
    testing_helpers::LwsWriter s;
    s.frames(0, 600, 60);
    const std::string grid = testing_helpers::make_grid_object(polygons / kObjects);
    for (int i = 0; i < kObjects; ++i) {
        const std::string name = "grid" + std::to_string(i) + ".lwo";
        dir.write(name, grid);
        const float x = float(i % 5) * 12.0f - 30.0f, y = float(i / 5) * 12.0f - 6.0f;
        s.object(name)
            .at(x, y, 0)
            .key(testing_helpers::LwsWriter::kHeading, 0, 0)
            .key(testing_helpers::LwsWriter::kHeading, 10, 6.28f);
    }
    s.light("Sun").light_type = 0;
    testing_helpers::LwsWriter::Item& camera = s.camera("Camera").at(0, 0, -80);
    camera.width = kWidth;
    camera.height = kHeight;
    dir.write("big.lws", s.str());

    gltest::DevicePtr opened = gltest::open_windowed(kWidth, kHeight);
    if (!opened) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    opened->activate();
    vexcode::g_render_settings.use_display_lists = true;
    DeviceSetC devices;
    devices.add_device(opened.release());
    FrameTimeC time_base;
    FileRefListC files;
    DemoInterfaceC demo(&devices, &time_base, &files, nullptr);
    demo.set_document_folder(dir.path().c_str());
    auto* item = new LWSceneItemC();
    if (!item->load_file("big.lws", &demo)) {
        item->release();
        state.SkipWithError("the scene did not import");
        return;
    }
    FileRefC* handle = files.add_file(item, 0);
    item->initialise(1, &demo);
    {
        LWPlayerEffectC effect;
        effect.set_default_file(0, handle);
        static_cast<Vector2ParamC*>(effect.group_at(0)->param_at(0))->set_value(0, Vec2C{kWidth / 2, kHeight / 2});
        effect.initialise(1, &demo);
        effect.draw(0);
        glFinish();
        int32_t t = 0;
        for (auto _ : state) {
            effect.draw(t);
            t += 2048 / 60;
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
        if (!item->scene()) state.SkipWithError("the scene failed while drawing");
        state.counters["polygons"] = double(polygons);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_PlayerFrame)->ArgName("polygons")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
