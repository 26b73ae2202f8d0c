#pragma once

#include <string>
#include <utility>
#include <vector>

// Valid inputs that are merely big, in the shapes a hostile user would choose: deep
// and wide scene graphs, many triangles on one point, objects of many layers, long
// bone chains, big documents, archives whose names all share one hash, deeply nested
// descriptions. Each is written at a count of items, so that the scale test can run
// every shape small and the scale benchmark can grow it by tens. vk_scalegen writes
// them to disk.
namespace scale {

struct Shape {
    const char* name;
    const char* what;  // one line: what the items are
    int unit;          // the count at size 1
};

// Every shape, in the order the benchmark runs them.
const std::vector<Shape>& shapes();
// The shape of that name, or null.
const Shape* find_shape(const std::string& name);

// Named files (name, bytes); the first is the one the shape is opened by.
using Files = std::vector<std::pair<std::string, std::string>>;

// The files of `shape` with `count` items; empty for an unknown shape.
//   deep-scene       `count` nulls each under the one before, 0.01 apart along x; a
//                    cube, a camera aimed at it and a light under the deepest
//   wide-scene       the same nulls all under the root; cube, camera and light under
//                    the last
//   shared-point     one object of `count` triangles that all share its apex (a shallow
//                    cone, smoothed), in a scene
//   many-layers      one object of `count` layers, each loaded as an item of a scene
//   bone-chain       a cube carrying `count` bones each under the one before
//   big-document     a description of `count` markers, count / 2 layers of one keyed
//                    effect, a layer of count / 2 effects, a parameter of `count` keys
//   crowded-archive  an archive of `count` entries whose names all have one hash
//   nested-description  a description whose scene holds `count` nested arrays
//   zoom-sequence    `count` numbered pictures of one zoom sequence (seq/frame000001.jpg
//                    on; each a small JPEG)
Files make(const std::string& shape, int count);

// The names of the entries of the crowded archive of `count` entries, in order.
std::vector<std::string> crowded_names(int count);

}  // namespace scale
