// The shared vehicle models: each body fits the vehicle it dresses, faces outwards, and a
// repaint of the first body version leaves none of the old paint showing.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "content/vehicle_models.h"
#include "platform/driving/driving.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace ts {
namespace {

// Signed volume by the divergence theorem: negative or tiny when faces point inwards.
float volume(const Mesh& m) {
    // Each triangle forms a tetrahedron with the origin, and its signed volume is a · (b × c) / 6.
    // For the corners (1,0,0), (0,1,0) and (0,0,1) the product is 1 and the volume 1/6. Over a
    // closed mesh the parts outside the body cancel, so the origin's place doesn't matter;
    // swapping two corners of a triangle flips its sign.
    float v = 0;
    const auto& vs = m.vertices();
    const auto& is = m.indices();
    for (std::size_t i = 0; i + 2 < is.size(); i += 3)
        v += glm::dot(vs[is[i]].position,
                      glm::cross(vs[is[i + 1]].position, vs[is[i + 2]].position));
    return v / 6.0f;
}

TEST(VehicleModels, EveryBodyFitsItsVehicleAndFacesOutwards) {
    for (int v = 0; v < kVehicleCount; ++v) {
        SCOPED_TRACE(v);
        // A new world for each vehicle, so no objects are left over from the one before.
        test::TestWorld w;
        const VehicleSpecs& s = vehicleSpecs(v);
        GameObject& chassis = w.engine.create("chassis");
        vehicle_models::BodyVersions b = vehicle_models::buildBodies(w.engine, chassis, v, 3);
        ASSERT_EQ(b.versions.size(), 3u);
        ASSERT_NE(b.paintable, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.versions[static_cast<std::size_t>(i)]->name(),
                      fmt::format("bodyVersion{}", i + 1));
            // All versions are built at once, but only the first starts out active.
            EXPECT_EQ(b.versions[static_cast<std::size_t>(i)]->activeSelf(), i == 0);
        }
        const Mesh& body = *b.paintable->mesh();
        // Heights are measured from the chassis origin, which rests restHeight above the ground,
        // so the ground is at minus that value.
        const float ground = -s.restHeight(), top = ground + s.groundClearance + s.bodySize.y;
        // Mirrors stand a little proud of the sides; the bus's roof unit sits on its roof.
        EXPECT_LE(body.boundsMax().x, s.width() * 0.5f + 0.2f);
        EXPECT_GE(body.boundsMin().x, -s.width() * 0.5f - 0.2f);
        EXPECT_LE(body.boundsMax().y, top + 0.3f);
        EXPECT_GE(body.boundsMin().y, ground + 0.1f);
        // Length gets just 5 cm of slack at either end, much less than the sides and roof.
        EXPECT_NEAR(body.boundsMax().z, s.length() * 0.5f, 0.05f);
        EXPECT_NEAR(body.boundsMin().z, -s.length() * 0.5f, 0.05f);
        const float box = s.width() * s.length() * (top - ground);
        // A body with inward faces comes out negative and fails the lower bound; one that fills
        // its whole bounding box fails the upper.
        EXPECT_GT(volume(body), box * 0.4f);
        EXPECT_LT(volume(body), box);
        GameObject* glass = b.versions[0]->findChild("Cabin");
        ASSERT_NE(glass, nullptr);
        EXPECT_GE(glass->getComponent<MeshRenderer>()->mesh()->triangleCount(), 8u);
    }
}

TEST(VehicleModels, ARepaintedFirstVersionShowsNoOldPaint) {
    for (int v = 0; v < kVehicleCount; ++v) {
        SCOPED_TRACE(v);
        test::TestWorld w;
        GameObject& chassis = w.engine.create("chassis");
        vehicle_models::BodyVersions b = vehicle_models::buildBodies(w.engine, chassis, v, 1);
        const Color scheme = vehicleInfo(v).schemes[0];
        EXPECT_EQ(b.paintable->material().color, scheme);
        // A repaint changes the paintable part, so another part in the same scheme colour would
        // keep showing the old paint. Parts without a renderer have no colour to compare.
        for (const auto& part : b.versions[0]->children()) {
            MeshRenderer* r = part->getComponent<MeshRenderer>();
            if (r != nullptr && r != b.paintable) {
                EXPECT_NE(r->material().color, scheme) << part->name();
            }
        }
    }
}

TEST(VehicleModels, ADrivenVehicleWearsItsWheelsOnTheControllersWheelObjects) {
    test::TestWorld w;
    PhysicsWorld physics(w.engine);
    GameObject& car = w.engine.create("car");
    VehicleController* ctl = VehicleController::create(car, vehicleSpecs(5));
    ASSERT_NE(ctl, nullptr);
    // The index must be the one whose specs the controller was created with, here 5.
    vehicle_models::dressDrivenVehicle(w.engine, car, ctl, 5);
    for (int i = 0; i < ctl->wheelCount(); ++i) {
        // Tyre and hub have to hang under the controller's own wheel objects in order to move with
        // them.
        EXPECT_NE(ctl->wheelObject(i)->findChild("Tyre"), nullptr);
        EXPECT_NE(ctl->wheelObject(i)->findChild("Hub"), nullptr);
    }
}

}  // namespace
}  // namespace ts
