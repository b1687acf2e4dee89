// Trigger areas: the pair search and contact diff on plain boxes, then enter and exit
// callbacks through the engine's fixed step, including areas that leave mid-overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "tests/engine/core_support.h"

namespace {

using engine::Collider2D;
using engine::GameObject;
using engine::PairKey;
using engine::TriggerBox;
using Keys = std::vector<std::uint64_t>;
using Lines = std::vector<std::string>;

// Takes a centre and a size and stores edges: Box(1, 5, 5, 10, 10) spans 0 to 10 on both axes.
// Without a group the box gets its own id as group, so boxes with different ids can pair unless a
// test puts them together.
TriggerBox Box(std::uint32_t id, float x, float y, float w, float h, std::uint32_t group = ~0u, bool trigger = true) {
    return {x - w / 2, x + w / 2, y - h / 2, y + h / 2, id, group == ~0u ? id : group, trigger};
}

// The edges count as open. Boxes spanning -5 to 5 and 5 to 15 share only a line and do not pair,
// and a box of zero width lying on another's left edge does not either. In the last case the ids
// arrive as 9, 3, 5, yet the keys must come out sorted.
TEST(TriggerPairs, SmallCasesOfEdgesGroupsAndSolids) {
    struct Case {
        const char* story;
        std::vector<TriggerBox> boxes;
        Keys pairs;
    } cases[] = {
        {"overlapping boxes pair", {Box(0, 0, 0, 10, 10), Box(1, 5, 5, 10, 10)}, {PairKey(0, 1)}},
        {"touching edges do not", {Box(0, 0, 0, 10, 10), Box(1, 10, 0, 10, 10)}, {}},
        {"overlap in x only does not", {Box(0, 0, 0, 10, 10), Box(1, 2, 20, 10, 10)}, {}},
        {"one box inside another pairs", {Box(0, 0, 0, 100, 100), Box(1, 0, 0, 1, 1)}, {PairKey(0, 1)}},
        {"same group never pairs", {Box(0, 0, 0, 10, 10, 7), Box(1, 1, 1, 10, 10, 7)}, {}},
        {"two solids never pair", {Box(0, 0, 0, 10, 10, 0, false), Box(1, 1, 1, 10, 10, 1, false)}, {}},
        {"a solid and a trigger pair", {Box(0, 0, 0, 10, 10, 0, false), Box(1, 1, 1, 10, 10, 1, true)}, {PairKey(0, 1)}},
        {"zero-width box at the same left edge does not", {Box(0, 0, 0, 10, 10), Box(1, -5, 0, 0, 10)}, {}},
        {"keys are ascending whatever the ids",
         {Box(9, 0, 0, 10, 10), Box(3, 1, 0, 10, 10), Box(5, 2, 0, 10, 10)},
         {PairKey(3, 5), PairKey(3, 9), PairKey(5, 9)}},
    };
    // Not const, because the search reorders the boxes it is given.
    for (Case& c : cases) {
        SCOPED_TRACE(c.story);
        Keys found;
        engine::FindOverlappingPairs(c.boxes, found);
        EXPECT_EQ(found, c.pairs);
    }
}

// A plain comparison of all pairs serves as the reference for the sweep. The fixed seed repeats
// the same boxes each run. With i % 50 as group there are four boxes to a group, and every seventh
// box is solid, so both exclusion rules are exercised along with the geometry.
TEST(TriggerPairs, TheSweepFindsExactlyWhatComparingEveryPairFindsAsBoxesMove) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-400, 400), extent(5, 120);
    std::vector<TriggerBox> boxes;
    for (std::uint32_t i = 0; i < 200; ++i)
        boxes.push_back(Box(i, position(random), position(random), extent(random), extent(random), i % 50,
                            i % 7 != 0));
    std::uniform_real_distribution<float> nudge(-15, 15);
    for (int step = 0; step < 20; ++step) {
        // Both edges of an axis move by the same amount, so a box keeps its size. The vector is
        // reused from step to step, so each search starts from the order the last one left,
        // slightly disturbed.
        for (TriggerBox& b : boxes) {
            const float dx = nudge(random), dy = nudge(random);
            b.minX += dx, b.maxX += dx, b.minY += dy, b.maxY += dy;
        }
        Keys expected;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const TriggerBox &a = boxes[i], &b = boxes[j];
                // The same two exclusions the sweep must apply: boxes of one group, and pairs in
                // which neither box is a trigger.
                if (a.group == b.group || !(a.trigger || b.trigger)) continue;
                if (a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY)
                    expected.push_back(PairKey(a.id, b.id));
            }
        // The double loop finds pairs in box order, while the search promises ascending keys, so
        // the reference is sorted before the two are compared.
        std::sort(expected.begin(), expected.end());
        Keys found;
        engine::FindOverlappingPairs(boxes, found);
        ASSERT_EQ(found, expected) << "step " << step;
        // The search sorts the caller's vector in place by left edge. Code that keeps positions
        // into that vector across a call would point at other boxes afterwards.
        ASSERT_TRUE(std::is_sorted(boxes.begin(), boxes.end(),
                                   [](const TriggerBox& a, const TriggerBox& b) { return a.minX < b.minX; }));
    }
}

// Both inputs are ascending, and so are both results. In the last case 3 and 9 stand in both lists
// and are reported nowhere, 2 and 11 are only in the new list and began, 1 and 5 are only in the
// old one and ended.
TEST(TriggerPairs, TheDiffSplitsNewAndEndedPairs) {
    struct Case {
        Keys before, after, began, ended;
    } cases[] = {
        {{}, {}, {}, {}},
        {{}, {1, 4}, {1, 4}, {}},
        {{1, 4}, {}, {}, {1, 4}},
        {{1, 3, 5}, {1, 3, 5}, {}, {}},
        {{1, 3, 5, 9}, {2, 3, 9, 11}, {2, 11}, {1, 5}},
    };
    for (const Case& c : cases) {
        Keys began, ended;
        engine::DiffContacts(c.before, c.after, began, ended);
        EXPECT_EQ(began, c.began);
        EXPECT_EQ(ended, c.ended);
    }
}

// ---------------------------------------------------------------------------------------------
// Writes "<id>.Enter(<other's tag>)" and "<id>.Exit(<other's tag>)", noting whether the own
// object was active when the exit arrived.
class Listener : public engine::Behaviour {
public:
    Listener(Lines& log, std::string id) : log_(log), id_(std::move(id)) {}
    // Runs after the line is logged, still inside the enter callback, so a test can change the
    // world while other callbacks of the same step are waiting.
    std::function<void(Collider2D&)> onEnter;

protected:
    void OnTriggerEnter2D(Collider2D& other) override {
        log_.push_back(id_ + ".Enter(" + other.Tag() + ")");
        if (onEnter) onEnter(other);
    }
    void OnTriggerExit2D(Collider2D& other) override {
        // The suffix depends on the listener's own object, not on the other one. It shows whether
        // the exit came before or after that object was switched off.
        log_.push_back(id_ + ".Exit(" + other.Tag() + ")" + (gameObject().activeInHierarchy() ? "" : " inactive"));
    }

private:
    Lines& log_;
    std::string id_;
};

class Triggers : public core_test::EngineTest {
protected:
    // One fixed step per frame: frames of 0.02 s.
    Triggers() : EngineTest(platform::headless::HeadlessOptions{.frameLength = 0.02}) {
        engine.Frame();   // the clock's first frame is empty; from here on, one step a frame
    }
    // The areas' last exits arrive while the objects go; `log` must still be there to hear them.
    ~Triggers() override { engine.scenes().UnloadAll(); }

    // Name, object tag and listener id are all the same string, so a log line names both sides.
    // The position is local to the parent, if there is one. Size is set after the collider is
    // added, which is early enough because overlaps are looked for only in the next fixed step.
    Collider2D& Area(const std::string& name, float x, float y, float w, float h, engine::Transform* parent = nullptr) {
        GameObject& o = engine.CreateObject(name, parent);
        o.tag = name;
        o.transform.localPosition = {x, y, 0};
        o.AddComponent<Listener>(log, name);
        auto& c = o.AddComponent<Collider2D>();
        c.size = {w, h};
        return c;
    }
    Lines Take() { return std::exchange(log, {}); }
    // Hides the base fixture's `log`, which is of another type. As a member of the derived class
    // it is destroyed before the base's engine, which is why the destructor unloads the scenes
    // first.
    Lines log;
};

TEST_F(Triggers, AMovingNoteEntersAndLeavesAnAreaOnceEachAndBothSidesHear) {
    Collider2D& activator = Area("Activator", 0, 0, 200, 100);
    Collider2D& note = Area("note", 0, 400, 180, 200);
    engine.Frame();
    EXPECT_TRUE(Take().empty());
    // Falls 30 units per step: overlapping from y < 150 until y <= -150.
    Lines seen;
    // After pass i the note is at y = 400 - 30 * (i + 1). Pass 7 leaves it at 160, still apart,
    // and pass 8 at 130, inside. Pass 17 gives -140, the last overlap, and pass 18 gives -170,
    // which ends it.
    for (int i = 0; i < 30; ++i) {
        note.transform().localPosition.y -= 30;
        engine.Frame();
        for (const std::string& line : Take()) seen.push_back(std::to_string(i) + " " + line);
        if (i == 8) {
            EXPECT_TRUE(note.IsTouching(activator));
        }
    }
    // The pass number in front of each line proves that nothing is repeated during the ten passes
    // of overlap. The area created first hears first, both on enter and on exit.
    EXPECT_EQ(seen, (Lines{"8 Activator.Enter(note)", "8 note.Enter(Activator)", "18 Activator.Exit(note)",
                           "18 note.Exit(Activator)"}));
    EXPECT_FALSE(note.IsTouching(activator));
}

TEST_F(Triggers, TheBoxFollowsOffsetWorldScaleAndRotation) {
    GameObject& container = engine.CreateObject("container");
    container.transform.localScale = {2, 2, 1};
    Collider2D& area = Area("area", 300, 0, 10, 10);
    // The container's scale doubles the box to 200 by 20, so it spans -100 to 100 in x and -10 to
    // 10 in y.
    Collider2D& scaled = Area("scaled", 0, 0, 100, 10, &container.transform);   // 200 wide in the world
    engine.Frame();
    EXPECT_TRUE(Take().empty()) << "ends at x = 100, the area starts at 295";
    scaled.offset = {100, 0};   // 200 world units further right: spans 100..300
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"area.Enter(scaled)", "scaled.Enter(area)"}));
    engine.Frame();
    EXPECT_TRUE(Take().empty()) << "a lasting overlap is news only once";

    scaled.offset = {};
    // The area now spans 85 to 95 in y, well above the scaled box's top at 10, although the two
    // overlap in x.
    area.transform().localPosition = {0, 90, 0};
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"area.Exit(scaled)", "scaled.Exit(area)"})) << "the box is 20 high";
    // The quarter turn swaps the sides, so the box reaches y = 100 and covers the area at 85 to 95
    // again. Its size is compared with a tolerance because rotation may round.
    container.transform.localRotation = 90;   // now 20 wide and 200 high around the origin
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"area.Enter(scaled)", "scaled.Enter(area)"}));
    EXPECT_NEAR(scaled.WorldBox().size.x, 20, 1e-3f);
    EXPECT_NEAR(scaled.WorldBox().size.y, 200, 1e-3f);
}

TEST_F(Triggers, AColliderTagStandsInForTheObjectsTag) {
    Collider2D& a = Area("a", 0, 0, 10, 10);
    Collider2D& b = Area("b", 0, 0, 10, 10);
    // Only the collider gets this tag. The object's own tag stays "b", but it no longer answers
    // for this collider, neither in CompareTag nor in what the other side sees.
    b.tag = "EatLongNote";
    EXPECT_TRUE(b.CompareTag("EatLongNote"));
    EXPECT_FALSE(b.CompareTag("b"));
    EXPECT_TRUE(a.CompareTag("a"));
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"a.Enter(EatLongNote)", "b.Enter(a)"}));
}

// Each case ends an overlap without moving anything. The exits must already be in the log when the
// call returns, and the side that leaves hears first. Only destruction needs another frame, and
// there the destroyed note logs nothing itself.
TEST_F(Triggers, LeavingMidOverlapReportsTheEndAtOnceToBothSides) {
    struct Case {
        const char* story;
        std::function<void(Collider2D&)> leave;
        Lines expected;
    } cases[] = {
        {"deactivated",
         [](Collider2D& c) { c.gameObject().SetActive(false); },
         {"note.Exit(Activator) inactive", "Activator.Exit(note)"}},
        {"parent deactivated",
         [](Collider2D& c) { c.transform().parent()->gameObject().SetActive(false); },
         {"note.Exit(Activator) inactive", "Activator.Exit(note)"}},
        {"collider disabled", [](Collider2D& c) { c.SetEnabled(false); }, {"note.Exit(Activator)", "Activator.Exit(note)"}},
        {"destroyed", [this](Collider2D& c) { engine.Destroy(c.gameObject()); }, {"Activator.Exit(note)"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.story);
        GameObject& container = engine.CreateObject("container");
        Collider2D& activator = Area("Activator", 0, 0, 200, 100);
        // The note sits under a container so that the second case has a parent to switch off.
        Collider2D& note = Area("note", 0, 0, 180, 200, &container.transform);
        engine.Frame();
        // Throws away the enter lines, so that what follows holds only what leaving caused.
        Take();
        c.leave(note);
        if (std::string(c.story) == "destroyed") engine.Frame();   // destruction waits for a step's end
        EXPECT_EQ(Take(), c.expected);
        engine.Frame();
        EXPECT_TRUE(Take().empty()) << "nothing more at the next step";
        // The contact must be gone from the trigger world too, or the next step would compare
        // against it and report the same end again.
        EXPECT_EQ(engine.Extension<engine::TriggerWorld>().ContactCount(), 0u);
        // Clears the areas away before the next case, since the engine is shared and leftovers at
        // the origin would overlap the new ones.
        engine.Destroy(container);
        engine.Destroy(activator.gameObject());
        engine.Frame();
        Take();
    }
}

TEST_F(Triggers, ANoteReturnedAndReusedElsewhereHearsNoStaleExitAndEntersAgainWhenBack) {
    Area("Activator", 0, 0, 200, 100);
    Collider2D& note = Area("note", 0, 0, 180, 200);
    engine.Frame();
    Take();
    // The exits are sent by this call, not by the next step. When the note is active again at y =
    // 900 the old contact is already forgotten, so the following frame has nothing to report.
    note.gameObject().SetActive(false);   // back to the pool ...
    note.transform().localPosition.y = 900;
    note.gameObject().SetActive(true);    // ... and out again, far away, in the same frame
    EXPECT_EQ(Take(), (Lines{"note.Exit(Activator) inactive", "Activator.Exit(note)"}));
    engine.Frame();
    EXPECT_TRUE(Take().empty());
    note.transform().localPosition.y = 0;
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"Activator.Enter(note)", "note.Enter(Activator)"}));
}

TEST_F(Triggers, AnAreaSwitchedOffInsideAnEnterCallbackNeverHearsTheEnterItWasStillOwed) {
    Collider2D& a = Area("a", 0, 0, 100, 100);
    Collider2D& b = Area("b", 10, 0, 100, 100);
    Collider2D& c = Area("c", -10, 0, 100, 100);
    (void)b;
    // Pairs in order (a,b), (a,c), (b,c): a's first enter switches c off.
    a.GetComponent<Listener>()->onEnter = [&](Collider2D& other) {
        // Spans in x are -50 to 50, -40 to 60 and -60 to 40, so all three overlap and three
        // contacts begin in one step. Switching c off during the first must cancel both contacts
        // with c, while b still gets its half of the one being delivered. No exit is logged
        // either, since c never entered.
        if (other.CompareTag("b")) c.gameObject().SetActive(false);
    };
    engine.Frame();
    EXPECT_EQ(Take(), (Lines{"a.Enter(b)", "b.Enter(a)"}));
    engine.Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(engine.Extension<engine::TriggerWorld>().ContactCount(), 1u);
}

TEST_F(Triggers, NothingIsDetectedWhileTimeIsFrozen) {
    Area("Activator", 0, 0, 200, 100);
    Collider2D& note = Area("note", 0, 400, 180, 200);
    engine.Frame();
    // At scale zero no scaled time builds up, so no fixed step runs and the move into the area
    // goes unseen. The first frame at normal scale runs one step and finds it, giving one enter
    // line for each side.
    engine.time().SetTimeScale(0);
    note.transform().localPosition.y = 0;
    for (int i = 0; i < 5; ++i) engine.Frame();
    EXPECT_TRUE(Take().empty());
    engine.time().SetTimeScale(1);
    engine.Frame();
    EXPECT_EQ(Take().size(), 2u);
}

}  // namespace
