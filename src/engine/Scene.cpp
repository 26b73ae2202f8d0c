#include "engine/Scene.h"

#include <new>

#include "engine/AmbientLight.h"
#include "engine/Fog.h"
#include "support/RuntimeException.h"

namespace vexcode {

Scene::Scene(TextureManager* textures) : textures_(textures) {
    ambient_ = new (std::nothrow) AmbientLight();
    fog_ = new (std::nothrow) Fog();
    if (!ambient_ || !fog_) {
        delete ambient_;
        delete fog_;
        VX_THROW("Out of memory!");
    }
}

Scene::~Scene() {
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

}  // namespace vexcode
