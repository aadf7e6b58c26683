/*
 * Tests the two ways a level can end: the vehicle reaching a trigger tagged "finish", and its
 * contacts with objects tagged "obstacles" adding up to three. Two tests add a PhysicsWorld and
 * let bodies meet by moving; the others call onTriggerEnter, onCollisionEnter or playerDance
 * directly, so positions hardly matter there. Effects such as coins, counts and labels are checked
 * at once or after a step, while the complete and fail panels come up after a delay and are
 * checked only after runScaled.
 */
#include <gtest/gtest.h>
#include <set>

#include "level_fixture.h"

namespace ts::test {
namespace {

// A goal bay as the scene builds it: a holder whose child 0 is the "finish" trigger (with
// Game_Complete on it) and children 1 and 2 the two firework effects.
struct GoalBay {
    GameObject* holder;
    GameObject* trigger;
    GameObject* fireworks1;
    GameObject* fireworks2;
};

// Creation order gives the child indices, so the trigger has to be made before the two fireworks.
// The fireworks start inactive, so finding one active later proves that the goal set it off.
GoalBay addGoal(LevelFixture& f, const Vec3& at) {
    Engine::BuildScope scope(f.world.engine);
    GoalBay g{};
    g.holder = &f.world.engine.create("goal");
    g.holder->transform().setPosition(at);
    g.trigger = &f.world.engine.create("finish", g.holder);
    g.trigger->setTag("finish");
    g.trigger->addComponent<BoxCollider>(Vec3(3, 2, 5)).setTrigger(true);
    g.trigger->addComponent<Game_Complete>();
    g.fireworks1 = &f.object("fireworks1", false, g.holder);
    g.fireworks2 = &f.object("fireworks2", false, g.holder);
    return g;
}

// The tag is what makes a contact count: the untagged kerb in the contact tests has a collider too
// and is ignored.
GameObject& addObstacle(LevelFixture& f, const Vec3& at) {
    GameObject& cone = f.world.engine.create("cone");
    cone.setTag("obstacles");
    cone.transform().setPosition(at);
    cone.addComponent<BoxCollider>(Vec3(1, 2, 1));
    return cone;
}

// Skips destroyed objects because the engine's list can still hold them.
int dancers(const LevelFixture& f) {
    int n = 0;
    for (const auto& o : f.world.engine.objects())
        if (o->name() == "Dancer" && !o->destroyed()) ++n;
    return n;
}

// The vehicle drives into its bay: `player` hears the "finish" trigger and the trigger's
// Game_Complete hears the vehicle, so "completePanel" comes twice; 300 is paid once.
TEST(Goal, BothGoalTriggersCompleteOnceAndPayThreeHundredOnce) {
    LevelFixture f;
    f.withPhysics();
    // Level numbers count from 0, so level 1 is the second one and, with two open, the newest.
    // Completing it raises the open count from 2 to 3.
    f.start({.levelNo = 1, .coins = 1000, .cityOpen = 2});
    // Start 1 is at (10, 0, 3), which puts the bay at (10, 0, 15). At 6 units a second the 12
    // units take 2 seconds, within the 2.5 that are run.
    GoalBay goal = addGoal(f, f.starts[1]->transform().position() + Vec3(0, 0, 12));
    f.body->setVelocity({0, 0, 6});
    f.world.run(2.5);
    EXPECT_TRUE(f.body->isKinematic());
    // 1000 plus one reward of 300. Paying for both triggers would give 1600.
    EXPECT_EQ(f.coins(), 1300);
    EXPECT_TRUE(f.confetti->activeSelf());
    EXPECT_TRUE(goal.fireworks1->activeSelf());
    EXPECT_TRUE(goal.fireworks2->activeSelf());
    EXPECT_EQ(f.world.log.count("comp"), 1);
    EXPECT_EQ(dancers(f), 1);
    f.runScaled(3.1);
    EXPECT_TRUE(f.completePanel->activeSelf());
    // Checked again after the panel has come up, since showing it must not pay a second time.
    EXPECT_EQ(f.coins(), 1300);
    // The panel is shown twice; the second unlock test fails as the count has moved on.
    EXPECT_EQ(f.world.prefs.getInt(keys::kCityCompLevels), 3);
}

TEST(Goal, DancerIsPlacedAtTheSpawnPointWithADanceFromOneToSix) {
    LevelFixture f;
    f.start();
    // A fixed seed makes the draws repeatable. Sixty draws leave ample room for each of the six
    // dances to turn up.
    f.world.engine.seed(7);
    std::set<std::string> dances;
    // Calls playerDance itself, which has no once-only guard: each call makes a dancer and logs a
    // line, unlike entering the goal.
    for (int i = 0; i < 60; ++i) f.playerComp->playerDance();
    for (const auto& o : f.world.engine.objects()) {
        if (o->name() != "Dancer") continue;
        EXPECT_EQ(o->transform().position(), f.spawnPoint->transform().position());
        // Looks one past each end of the range, so a dance 0 or 7 would land in the set and break
        // the comparison.
        for (int n = 0; n <= 7; ++n)
            if (o->getComponent<Animator>()->getBool("Dance" + std::to_string(n)))
                dances.insert(std::to_string(n));
    }
    EXPECT_EQ(dances, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    int randomLines = 0;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    for (const auto& t : f.world.log.texts()) randomLines += t.rfind("Random : ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(randomLines, 60);
}

// This bay has no Game_Complete, so only the `player` side of the goal is exercised. The second
// entry comes before any frame has run, so the guard must already hold within the first call.
TEST(Goal, EnteringTheGoalTwiceIsHandledOnce) {
    LevelFixture f;
    f.start();
    GameObject& bay = f.world.engine.create("bay");
    bay.setTag("finish");
    Collider& zone = bay.addComponent<BoxCollider>();
    f.playerComp->onTriggerEnter(zone);
    f.playerComp->onTriggerEnter(zone);
    f.world.step();
    EXPECT_EQ(dancers(f), 1);
    EXPECT_EQ(f.playerComp->goalsHandled(), 1);
    EXPECT_EQ(f.coins(), 1300);
    int randomLines = 0;
    for (const auto& t : f.world.log.texts()) randomLines += t.rfind("Random : ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(randomLines, 1);
}

// The cart has neither the "Player" tag nor a `player` component. The handler is called directly,
// so the bay's distance from the vehicle plays no part.
TEST(Goal, OnlyTheVehicleCompletesAtAFinishTrigger) {
    LevelFixture f;
    f.start();
    GoalBay goal = addGoal(f, {0, 0, 50});
    f.world.step();
    GameObject& cart = f.world.engine.create("cart");
    cart.setTag("ForLift");
    Collider& c = cart.addComponent<BoxCollider>();
    auto* gc = goal.trigger->getComponent<Game_Complete>();
    gc->onTriggerEnter(c);
    // Whatever enters, the trigger learns its fireworks; only the vehicle sets them off.
    EXPECT_EQ(gc->Fireworks1.get(), goal.fireworks1);
    EXPECT_EQ(gc->Fireworks2.get(), goal.fireworks2);
    EXPECT_FALSE(goal.fireworks1->activeSelf());
    EXPECT_FALSE(f.body->isKinematic());
    EXPECT_EQ(f.coins(), 1000);
    EXPECT_FALSE(f.world.log.contains("comp"));
}

// Fills in only the other object and its collider; the remaining fields keep their defaults. Give
// the object its collider before calling this.
Collision contactWith(GameObject& other) {
    Collision c;
    c.gameObject = &other;
    c.collider = other.getComponent<Collider>();
    return c;
}

// The third obstacle contact fails the level; every later contact sends "failPanel" again.
TEST(Contacts, ThirdContactFailsAndLaterOnesFailAgain) {
    LevelFixture f;
    f.start({.coins = 900});
    GameObject& cone = addObstacle(f, {50, 0, 0});
    GameObject& kerb = f.world.engine.create("kerb");  // untagged: not an obstacle
    kerb.addComponent<BoxCollider>();
    const char* labels[] = {"01/03", "02/03", "03/03"};
    for (int i = 0; i < 3; ++i) {
        // The kerb is hit first in each round. Were it counted, the first label would read "02/03"
        // and the vibration count would be ahead as well.
        f.playerComp->onCollisionEnter(contactWith(kerb));
        f.playerComp->onCollisionEnter(contactWith(cone));
        EXPECT_EQ(f.gm->collisiontxt->text, labels[i]);
        EXPECT_EQ(f.vibration.count(), i + 1);
        EXPECT_EQ(f.body->isKinematic(), i == 2);
    }
    // The fail total is the saved balance, unchanged by failing. The vehicle is frozen and the
    // dashboard hidden at the third contact itself; the panel follows about two seconds later.
    EXPECT_EQ(f.failTotal->text, "900");
    EXPECT_FALSE(f.dashboard->activeSelf());
    f.runScaled(2.1);
    EXPECT_TRUE(f.failPanel->activeSelf());
    // A fourth contact: the whole failure runs again.
    f.failPanel->setActive(false);
    // Hiding the panel and changing the balance tells the second failure from the first: "950" can
    // appear only if the coins are read again.
    f.world.prefs.setInt(keys::kPlayerCoins, 950);
    f.playerComp->onCollisionEnter(contactWith(cone));
    EXPECT_EQ(f.gm->collisiontxt->text, "04/03");
    EXPECT_EQ(f.failTotal->text, "950");
    f.runScaled(2.1);
    EXPECT_TRUE(f.failPanel->activeSelf());
    EXPECT_EQ(f.playerComp->counts, 4);
}

// Two contacts stay below the limit of three, so the goal still completes and the count is not
// reset. The 3.1 seconds also outlast the fail panel's delay, so a pending failure would have
// shown.
TEST(Contacts, TwoContactsThenTheGoalCompletesWithTheCountKept) {
    LevelFixture f;
    f.start();
    GameObject& cone = addObstacle(f, {50, 0, 0});
    f.playerComp->onCollisionEnter(contactWith(cone));
    f.playerComp->onCollisionEnter(contactWith(cone));
    GameObject& bay = f.world.engine.create("bay");
    bay.setTag("finish");
    f.playerComp->onTriggerEnter(bay.addComponent<BoxCollider>());
    f.runScaled(3.1);
    EXPECT_TRUE(f.completePanel->activeSelf());
    EXPECT_FALSE(f.failPanel->activeSelf());
    EXPECT_EQ(f.gm->collisiontxt->text, "02/03");
}

// Real bodies: driving into a tagged cone counts one contact, however long they touch.
TEST(Contacts, DrivingIntoAnObstacleCountsOnce) {
    LevelFixture f;
    f.withPhysics();
    f.start({.levelNo = 0});
    // The cone stands 5 units ahead and the vehicle would cover 8 in the 2 seconds, so it reaches
    // the cone and keeps pushing. A count taken per frame of touching would exceed 1.
    addObstacle(f, f.starts[0]->transform().position() + Vec3(0, 0, 5));
    f.body->setVelocity({0, 0, 4});
    f.world.run(2);
    EXPECT_EQ(f.playerComp->counts, 1);
    EXPECT_EQ(f.gm->collisiontxt->text, "01/03");
    EXPECT_FALSE(f.body->isKinematic());
}

// The "sounds" holder: child 1 plays on a contact, children 2 and 3 at the goal.
TEST(Contacts, SoundsOfContactsAndGoal) {
    LevelFixture f;
    GameObject& sounds = f.world.engine.create("sounds");
    sounds.setTag("sounds");
    AudioSource* players[4];
    // The index is the child position under the holder, which is how the sounds are told apart.
    // The holder is made before start(), and `player` has found it by the time start() returns.
    for (int i = 0; i < 4; ++i) players[i] = &f.source("sound" + std::to_string(i), &sounds);
    f.start();
    EXPECT_EQ(f.playerComp->soundObj.get(), &sounds);
    GameObject& cone = addObstacle(f, {50, 0, 0});
    f.playerComp->onCollisionEnter(contactWith(cone));
    EXPECT_TRUE(players[1]->isPlaying());
    EXPECT_FALSE(players[2]->isPlaying());
    GameObject& bay = f.world.engine.create("bay");
    bay.setTag("finish");
    f.playerComp->onTriggerEnter(bay.addComponent<BoxCollider>());
    EXPECT_TRUE(players[2]->isPlaying());
    EXPECT_TRUE(players[3]->isPlaying());
    // Child 0 belongs to neither event and must stay silent throughout.
    EXPECT_FALSE(players[0]->isPlaying());
}

// Without a "sounds" holder the contact must still be counted, only unheard.
TEST(Contacts, NoSoundHolderIsFine) {
    LevelFixture f;
    f.start();
    GameObject& cone = addObstacle(f, {50, 0, 0});
    f.playerComp->onCollisionEnter(contactWith(cone));
    EXPECT_EQ(f.playerComp->counts, 1);
}

}  // namespace
}  // namespace ts::test
