// The engine's frame render for a mesh of about 100,000 triangles, drawn in immediate
// mode and from display lists, in a 256 x 256 window (needs a display: without one, run it
// under xvfb-run). The CPU column is the calling thread's time: the
// engine's own work plus the driver's front end, without the rasteriser threads. The
// counter "allocs" counts heap allocations per frame after the first.

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "../tests/gldevice/GLTestSupport.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "engine/SceneNode.h"
#include "engine/StaticMotion.h"
#include "engine/StdMaterial.h"
#include "platform/GLHeaders.h"


namespace {

using namespace vexcode;

constexpr int kGrid = 224;  // 224 x 224 quads: 100,352 triangles
constexpr int kWindow = 256;

// A wavy grid over the view in four material groups (quarters of the rows).
MeshStdLW* make_grid() {
    auto* mesh = new MeshStdLW();
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x) {
            const float fx = float(x) / kGrid * 2 - 1, fy = float(y) / kGrid * 2 - 1;
            mesh->points.append(Point3{fx, fy, 0.1f * float((x * 7 + y * 3) % 5) / 5});
            mesh->normals.append(Point3{0.1f * fx, 0.1f * fy, 1});
        }
    for (int g = 0; g < 4; ++g) {
        MeshStdLW::Group group;
        group.material = g;
        mesh->groups.append(group);
    }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const int32_t a = y * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 2, d = a + kGrid + 1;
            MeshStdLW::Group& group = mesh->groups[y * 4 / kGrid];
            group.triangles.append(mesh->triangles.count());
            mesh->triangles.append(MeshStdLW::Triangle{{a, b, c}, {a, b, c}});
            group.triangles.append(mesh->triangles.count());
            mesh->triangles.append(MeshStdLW::Triangle{{a, c, d}, {a, c, d}});
        }
    mesh->computeBounds();
    return mesh;
}

void BM_SceneFrame(benchmark::State& state) {
    gltest::DevicePtr device = gltest::open_windowed(kWindow, kWindow);
    if (!device) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    device->activate();
    glViewport(0, 0, kWindow, kWindow);
    glDisable(GL_SCISSOR_TEST);
    {
        Scene scene(nullptr, state.range(0) == 1);
        for (int g = 0; g < 4; ++g) {
            auto* m = new StdMaterial();
            m->color = ColorEnvelope(0.3f + 0.2f * g, 0.5f, 0.8f - 0.2f * g);
            scene.addMaterial(m);
        }
        auto add_node = [&](int32_t type, int32_t index, ItemMotion* motion) {
            auto* node = new SceneNode(type, index, motion);
            scene.root()->addChild(node);
            return node;
        };
        auto* camera = new Camera();
        camera->frame_width = camera->frame_height = kWindow;
        camera->channels.channels[MotionEnvelope::kPosZ].value = 3.5f;
        scene.addCamera(camera);
        scene.addCameraNode(add_node(SceneNode::kCamera, 0, new StaticMotion(Point3{}, HMatrix())));
        scene.setCurrentCamera(0);
        scene.addLight(new Light());
        HMatrix turn;
        turn.rotateY(30);
        scene.addLightNode(add_node(SceneNode::kLight, 0, new StaticMotion(Point3{}, turn)));
        scene.addMesh(make_grid());
        scene.addMeshNode(add_node(SceneNode::kMesh, 0, new StaticMotion(Point3{}, HMatrix())));
        HMatrix projection;
        camera->projection(projection, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.m);

        scene.render(0);  // prepare: lists compiled here when asked for
        glFinish();
        bench::start_counting();
        float t = 0;
        for (auto _ : state) {
            scene.render(t);
            t += 1.0f / 60;
            state.PauseTiming();
            glFinish();  // the rasteriser's work is not the engine's
            state.ResumeTiming();
        }
        state.counters["allocs"] = benchmark::Counter(double(bench::stop_counting()), benchmark::Counter::kAvgIterations);
        state.counters["triangles"] = double(2 * kGrid * kGrid);
    }
}
BENCHMARK(BM_SceneFrame)->ArgName("display_lists")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
