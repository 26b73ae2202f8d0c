#include "engine/Scene.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/AmbientLight.h"
#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/Fog.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/MeshStdLW.h"
#include "engine/SceneNode.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"

namespace vexcode {

Scene::Scene(TextureManager* textures, bool use_display_lists)
    : textures_(textures), use_display_lists_(use_display_lists) {
    root_ = new (std::nothrow) SceneNode(SceneNode::kRoot, -1, nullptr);
    ambient_ = new (std::nothrow) AmbientLight();
    fog_ = new (std::nothrow) Fog();
    if (!root_ || !ambient_ || !fog_) {
        delete root_;
        delete ambient_;
        delete fog_;
        VX_THROW("Out of memory!");
    }
}

Scene::~Scene() {
    for (Material* m : materials_) delete m;
    for (Camera* c : cameras_) delete c;
    for (Light* l : lights_) delete l;
    for (MeshStdLW* m : meshes_) delete m;
    for (Bone* b : bones_) delete b;
    for (SceneNode* n : camera_nodes_) delete n;
    for (SceneNode* n : light_nodes_) delete n;
    for (SceneNode* n : mesh_nodes_) delete n;
    for (SceneNode* n : bone_nodes_) delete n;
    delete root_;
    delete ambient_;
    delete fog_;
}

void Scene::setAmbientLight(AmbientLight* light) {
    if (!light || light == ambient_) return;
    delete ambient_;
    ambient_ = light;
}

void Scene::setFog(Fog* fog) {
    if (!fog || fog == fog_) return;
    delete fog_;
    fog_ = fog;
}

void Scene::setClear(float red, float green, float blue, int32_t mode) {
    clear_color_[0] = red;
    clear_color_[1] = green;
    clear_color_[2] = blue;
    clear_color_[3] = 1.0f;
    clear_mode_ = mode;
}

void Scene::getClear(float& red, float& green, float& blue, int32_t& mode) const {
    red = clear_color_[0];
    green = clear_color_[1];
    blue = clear_color_[2];
    mode = clear_mode_;
}

SceneNode* Scene::node(int32_t type, int32_t index) {
    const BufferT<SceneNode*>* list = nullptr;
    const char* message = nullptr;
    switch (type) {
        case SceneNode::kRoot: return root_;
        case SceneNode::kMesh: list = &mesh_nodes_, message = "No such mesh node! (%d)"; break;
        case SceneNode::kCamera: list = &camera_nodes_, message = "No such camera node! (%d)"; break;
        case SceneNode::kLight: list = &light_nodes_, message = "No such light node! (%d)"; break;
        case SceneNode::kBone: list = &bone_nodes_, message = "No such bone node! (%d)"; break;
        default: return nullptr;
    }
    // A negative index is as much beyond the list as one past its end.
    if (index < 0 || index >= list->count()) VX_THROW(message, index);
    return (*list)[index];
}

void Scene::setCurrentCamera(int32_t index) {
    if (cameras_.count() == 0) VX_THROW("Can't enable camera. No cameras in this scene.");
    current_camera_ = index;
}

int32_t Scene::currentCamera() const {
    if (current_camera_ < 0 || current_camera_ >= cameras_.count() || current_camera_ >= camera_nodes_.count())
        VX_THROW("Can't get current camera. No camera has been selected.");
    return current_camera_;
}

void Scene::currentCameraPerspective(float time, float& fov, float& pixel_aspect, int32_t& width, int32_t& height,
                                     float& z_near, float& z_far) {
    if (current_camera_ < 0 || current_camera_ >= cameras_.count())
        VX_THROW("Can't get current camera perspective. No camera has been selected.");
    cameras_[current_camera_]->perspective(time, fov, pixel_aspect, width, height, z_near, z_far);
}

void Scene::getFrameRange(int32_t& first, int32_t& last, float& fps) const {
    first = first_frame_;
    last = last_frame_;
    fps = fps_;
}

void Scene::setFrameRange(int32_t first, int32_t last, float fps) {
    first_frame_ = first;
    last_frame_ = last;
    fps_ = fps;
}

namespace {
template <typename T>
int32_t add_to(BufferT<T*>& list, T* item) {
    list.append(item);
    return list.count() - 1;
}
}  // namespace

int32_t Scene::addMaterial(Material* m) { return add_to(materials_, m); }
int32_t Scene::addCamera(Camera* c) { return add_to(cameras_, c); }
int32_t Scene::addCameraNode(SceneNode* n) { return add_to(camera_nodes_, n); }
int32_t Scene::addLight(Light* l) { return add_to(lights_, l); }
int32_t Scene::addLightNode(SceneNode* n) { return add_to(light_nodes_, n); }
int32_t Scene::addMesh(MeshStdLW* m) { return add_to(meshes_, m); }
int32_t Scene::addMeshNode(SceneNode* n) { return add_to(mesh_nodes_, n); }
int32_t Scene::addBone(Bone* b) { return add_to(bones_, b); }
int32_t Scene::addBoneNode(SceneNode* n) { return add_to(bone_nodes_, n); }

void Scene::prepare() {
    if (prepared_) return;
    prepared_ = true;
    for (Light* l : lights_) l->prepare(*this);
    for (Bone* b : bones_) b->prepare(*this);
    for (Camera* c : cameras_) c->prepare(*this);
    for (MeshStdLW* m : meshes_) m->prepare(*this);
}

void Scene::useMaterial(int32_t index) {
    if (index == current_material_) return;
    if (current_material_ >= 0 && current_material_ < materials_.count())
        materials_[current_material_]->end(*this);
    current_material_ = index;
    if (index >= 0 && index < materials_.count()) materials_[index]->apply(*this);
}

void Scene::targetPositions(SceneNode* n, float time, Point3& own, Point3& target, const HMatrix& parent_world) {
    SceneNode* t = n->target;
    const HMatrix& target_parent = t->parent ? worldMatrix(t->parent, time) : root_->world;
    if (t->motion)
        t->motion->worldPosition(target, target_parent, time);
    else
        target = target_parent.transform(Point3{});
    n->motion->worldPosition(own, parent_world, time);
}

const HMatrix& Scene::worldMatrix(SceneNode* node, float time) {
    if (node->world_stamp == frame_stamp_) return node->world;
    // A file bounds neither the depth of the tree nor the length of the chains that
    // targets add, so what a node needs is made on an explicit stack: a node is made
    // once the matrices it needs (its parent's, and with a target that of the target's
    // parent) are made for this frame.
    const int32_t node_count =
        1 + mesh_nodes_.count() + camera_nodes_.count() + light_nodes_.count() + bone_nodes_.count();
    world_stack_.clear();
    world_stack_.push_back(node);
    while (!world_stack_.empty()) {
        SceneNode* n = world_stack_.back();
        if (n->world_stamp == frame_stamp_) {
            world_stack_.pop_back();
            continue;
        }
        SceneNode* need = nullptr;
        if (n->parent && n->parent->world_stamp != frame_stamp_) {
            need = n->parent;
        } else if (n->motion && n->target && n->local_stamp != frame_stamp_) {
            SceneNode* target_parent = n->target->parent;
            if (target_parent && target_parent->world_stamp != frame_stamp_) need = target_parent;
        }
        if (need) {
            // The stack is one path of needs: far longer than the scene has nodes, it
            // has come back on itself (the import breaks such loops; a scene put
            // together by hand may not).
            if (world_stack_.size() > 2 * size_t(node_count) + 1024)
                VX_THROW("Scene graph loop at %d nodes!", node_count);
            world_stack_.push_back(need);
            continue;
        }
        if (n->motion) {
            const HMatrix& w = n->parent ? n->parent->world : root_->world;
            if (n->local_stamp != frame_stamp_) {
                if (n->target) {
                    Point3 own, target;
                    targetPositions(n, time, own, target, w);
                    n->motion->localMatrix(n->local, time, &own, &target);
                } else {
                    n->motion->localMatrix(n->local, time, nullptr, nullptr);
                }
                n->local_stamp = frame_stamp_;
            }
            n->world = w;
            n->world.multiply(n->local);
        } else if (n->parent) {
            n->world = n->parent->world;
        }
        n->world_stamp = frame_stamp_;
        world_stack_.pop_back();
    }
    return node->world;
}

void Scene::walk(SceneNode* top, float time) {
    // Parents before children, siblings in list order, without recursion: the depth
    // comes from the file. The way back up follows the parent links.
    SceneNode* n = top;
    while (n) {
        if (n->type != SceneNode::kRoot) {
            if (n->local_stamp != frame_stamp_) {
                if (n->motion)
                    n->motion->localMatrix(n->local, time, nullptr, nullptr);
                else
                    n->local.identity();
                n->local_stamp = frame_stamp_;
            }
            const SceneNode* p = n->parent ? n->parent : root_;
            if (n->world_stamp != frame_stamp_) {
                n->world = p->world;
                n->world.multiply(n->local);
                n->world_stamp = frame_stamp_;
            }
            if (n->eye_stamp != frame_stamp_) {
                n->eye = p->eye;
                n->eye.multiply(n->local);
                n->eye_stamp = frame_stamp_;
            }
            if (n->type == SceneNode::kBone && n->object_index >= 0 && n->object_index < bones_.count()) {
                const Bone* parent_bone = nullptr;
                if (p->type == SceneNode::kBone && p->object_index >= 0 && p->object_index < bones_.count())
                    parent_bone = bones_[p->object_index];
                bones_[n->object_index]->update(*n, parent_bone);
            }
        }
        if (n->first_child) {
            n = n->first_child;
            continue;
        }
        while (n && n != top && !n->next_sibling) n = n->parent;
        n = n && n != top ? n->next_sibling : nullptr;
    }
}

bool Scene::sortFaces(SortEntry* entries, int32_t count) {
    // NaN keys (a degenerate eye matrix) go last instead of breaking the ordering.
    std::sort(entries, entries + count, [](const SortEntry& a, const SortEntry& b) {
        if (std::isnan(a.key)) return false;
        if (std::isnan(b.key)) return true;
        return a.key < b.key;
    });
    return true;
}

void Scene::render(float time) {
    prepare();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    current_material_ = -1;
    if (clear_mode_ != 0) {
        glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], clear_color_[3]);
        GLbitfield bits = 0;
        if (clear_mode_ & 1) bits |= GL_DEPTH_BUFFER_BIT;
        if (clear_mode_ & 2) bits |= GL_COLOR_BUFFER_BIT;
        if (bits) glClear(bits);
    }
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_NORMALIZE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.004f);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    root_->world.identity();
    root_->world_stamp = frame_stamp_;
    for (const BufferT<SceneNode*>* list : {&mesh_nodes_, &bone_nodes_, &light_nodes_, &camera_nodes_})
        for (SceneNode* n : *list)
            if (n->target) worldMatrix(n, time);

    const int32_t cam_index = currentCamera();
    Camera* camera = cameras_[cam_index];
    SceneNode* cam_node = camera_nodes_[cam_index];
    camera->projection(projection_, time);
    glMatrixMode(GL_MODELVIEW);
    const HMatrix w = cam_node->parent ? worldMatrix(cam_node->parent, time) : root_->world;
    if (cam_node->target && cam_node->motion) {
        Point3 own, target;
        targetPositions(cam_node, time, own, target, w);
        camera->viewMatrix(view_, time, &own, &target);
    } else {
        camera->viewMatrix(view_, time, nullptr, nullptr);
    }
    HMatrix w_inverse = w;
    if (w_inverse.invert()) view_.multiply(w_inverse);

    root_->eye = view_;
    root_->world.identity();
    root_->eye_stamp = frame_stamp_;
    walk(root_, time);

    fog_->begin(*this, time);
    ambient_->begin(*this, time);
    for (SceneNode* n : light_nodes_) {
        if (n->object_index < 0 || n->object_index >= lights_.count()) continue;
        glLoadMatrixf(n->eye.m);
        lights_[n->object_index]->enable(*this, time);
    }
    for (Material* m : materials_) m->evaluate(*this, time);

    transparent_.clear();
    sort_list_.clear();
    for (SceneNode* n : mesh_nodes_) {
        if (n->type != SceneNode::kMesh || n->object_index < 0 || n->object_index >= meshes_.count()) continue;
        MeshStdLW* mesh = meshes_[n->object_index];
        if (!mesh->isCulled(*this, n->eye, n->world, projection_, time)) mesh->render(*this, n->eye, n->world, time);
    }

    glDepthMask(GL_FALSE);
    if (sort_list_.capacity() < transparent_.count()) sort_list_.reserve(transparent_.count());
    for (TransparentFace& f : transparent_) sort_list_.append(SortEntry{f.depth, &f});
    if (!sortFaces(sort_list_.data(), sort_list_.count()))
        VX_THROW("Quick-sort error for %d faces!", sort_list_.count());
    MeshStdLW::drawTransparent(*this, sort_list_.data(), sort_list_.count());

    if (current_material_ >= 0 && current_material_ < materials_.count()) materials_[current_material_]->end(*this);
    current_material_ = -1;
    for (Material* m : materials_) m->postFrame(*this);
    for (SceneNode* n : light_nodes_)
        if (n->object_index >= 0 && n->object_index < lights_.count()) lights_[n->object_index]->disable(*this);
    ambient_->end(*this);
    fog_->end(*this);
    glDisable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    ++frame_stamp_;
}

}  // namespace vexcode
