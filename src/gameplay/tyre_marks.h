#pragma once
// Rubber left on the ground and a little smoke when the tyres skid: hard braking, the handbrake
// or a slide (what the squeal follows, EngineSound::skid). The marks are dark strips laid behind
// each wheel as it slides, from a fixed pool that reuses the oldest first and fades them out;
// the smoke rises from the rear wheels. Both belong to the vehicle: they go with it, so a new
// level or a demo's next course starts clean. The renderer's options say how much of them to
// keep (RendererOptions::effects): the lower presets lay fewer strips that fade sooner, and
// puff less.

#include <vector>

#include "platform/engine/engine.h"

namespace ts {

class ParticleSystem;

class TyreMarks : public Component {
  public:
    TS_COMPONENT(TyreMarks)
    static constexpr std::size_t kPoolSize = 160;
    static constexpr float kMarkFrom = 0.35f;   // skid level that leaves rubber
    static constexpr float kSmokeFrom = 0.55f;  // and that smokes
    static constexpr float kStep = 0.3f;        // m of travel a strip covers
    float lifeSeconds = 20;                     // then it fades over the last few
                                                // (at the full effects)

    void update() override;
    void onDestroy() override;

    // Strips laid so far (the pool holds at most kPoolSize of them).
    std::size_t marksLaid() const { return laid_; }
    // Strips on the ground now.
    std::size_t marksShown() const;
    std::size_t smokeParticles() const;
    // The root object the strips live under (created with the first).
    GameObject* holder() const { return holder_.get(); }

  private:
    void setUp();
    void lay(const Vec3& from, const Vec3& to, float width, std::size_t cap);
    struct Mark {
        Handle<GameObject> obj;
        double born = 0;
    };
    bool made_ = false;
    Handle<GameObject> holder_;
    std::vector<Mark> pool_;
    std::size_t next_ = 0, laid_ = 0;
    std::vector<Vec3> last_;
    std::vector<bool> hasLast_;
    std::vector<Handle<ParticleSystem>> smoke_;
    float smokeDue_ = 0;
};

}  // namespace ts
