#pragma once

#include <cstdint>

namespace vexcode {

class AmbientLight;
class Fog;
class TextureManager;

// The engine's container for one imported scene. So far it holds what materials, lights
// and fog read while they set up OpenGL state: the texture manager, the ambient light,
// the fog and the clear settings.
class Scene {
public:
    // `textures` is not owned and may be null (materials then bind no textures).
    explicit Scene(TextureManager* textures);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    TextureManager* textureManager() const { return textures_; }
    AmbientLight& ambientLight() { return *ambient_; }
    Fog& fog() { return *fog_; }
    // Replace and delete the previous one; null is ignored.
    void setAmbientLight(AmbientLight* light);
    void setFog(Fog* fog);

    // Bit 0 clears the depth buffer, bit 1 the colour buffer. The alpha stays 1.
    void setClear(float red, float green, float blue, int32_t mode);
    void getClear(float& red, float& green, float& blue, int32_t& mode) const;
    const float* clearColor() const { return clear_color_; }

private:
    TextureManager* textures_;
    AmbientLight* ambient_ = nullptr;
    Fog* fog_ = nullptr;
    int32_t clear_mode_ = 3;
    float clear_color_[4] = {0, 0, 0, 1};
};

}  // namespace vexcode
