#pragma once
// A headless world with physics, stepped one fixed step per frame, and small builders for the
// scenario tests of the physics and driving modules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace ts::test {

// Hears contacts and trigger entries and checks their contract as they arrive.
class ContactRecorder : public Component {
  public:
    TS_COMPONENT(ContactRecorder)
    struct Hit {
        std::string other;       // the other collider's object's name
        std::string otherTag;    // its tag
        std::string bodyObject;  // the other rigid body's object's name, or ""
        std::uint64_t step;
        Vec3 normal;
    };
    std::vector<Hit> contacts;
    std::vector<Hit> triggers;
    PhysicsWorld* world = nullptr;

    void onCollisionEnter(const Collision& c) override {
        EXPECT_NE(c.collider, nullptr);
        EXPECT_EQ(c.gameObject, &c.collider->gameObject());
        EXPECT_EQ(c.rigidbody, c.collider->attachedRigidbody());
        // The receiving collider sits on this object or below it.
        bool mine = false;
        for (GameObject* o = &c.thisCollider->gameObject(); o != nullptr; o = o->parent())
            mine = mine || o == &gameObject();
        EXPECT_TRUE(mine);
        contacts.push_back({c.gameObject->name(), c.gameObject->tag(),
                            c.rigidbodyObject ? c.rigidbodyObject->name() : "", steps(), c.normal});
    }
    void onTriggerEnter(Collider& other) override {
        triggers.push_back({other.gameObject().name(), other.gameObject().tag(), "", steps(), {}});
    }

  private:
    std::uint64_t steps() const { return world ? world->stepCount() : 0; }
};

struct PhysicsFixture {
    TestWorld world{1.0 / 50.0};  // one fixed step per frame
    PhysicsWorld physics{world.engine};

    Engine& engine() { return world.engine; }
    void simulate(double seconds) { world.run(seconds); }
    void steps(int n) { world.step(n); }

    GameObject& ground(float size = 200) {
        GameObject& g = engine().create("ground");
        g.addComponent<BoxCollider>(Vec3(size, 1, size), Vec3(0, -0.5f, 0));
        return g;
    }
    GameObject& staticBox(const std::string& name, const Vec3& pos, const Vec3& size) {
        GameObject& o = engine().create(name);
        o.transform().setPosition(pos);
        o.addComponent<BoxCollider>(size);
        return o;
    }
    GameObject& dynamicBox(const std::string& name, const Vec3& pos, const Vec3& size,
                           float mass = 1) {
        GameObject& o = engine().create(name);
        o.transform().setPosition(pos);
        o.addComponent<BoxCollider>(size);
        o.addComponent<Rigidbody>(mass);
        return o;
    }
    GameObject& trigger(const std::string& name, const Vec3& pos, const Vec3& size) {
        GameObject& o = staticBox(name, pos, size);
        o.getComponent<BoxCollider>()->setTrigger(true);
        return o;
    }
    ContactRecorder& record(GameObject& o) {
        auto& r = o.addComponent<ContactRecorder>();
        r.world = &physics;
        return r;
    }
};

}  // namespace ts::test
