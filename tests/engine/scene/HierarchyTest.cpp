// The object hierarchy: parents and sibling order, lookup by path, active flags through the
// hierarchy, copies of subtrees with references inside them, and destroying a subtree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;

// Builds small object trees in a test runtime and checks how they are found, ordered, switched
// off, copied and destroyed. ChildNames turns a parent's children into names, so that sibling
// order can be compared in one expectation. Counter and Pointer are probes put on objects: one
// counts the callbacks it receives, the other holds a reference that a copy has to redirect.
// Updates run inside app.Step, and so does the removal of an object destroyed by one, so those
// tests set up first, step, and then look.
std::vector<std::string> ChildNames(const GameObject& o) {
    std::vector<std::string> names;
    for (const GameObject* c : o.children()) names.push_back(c->name());
    return names;
}

// Has no Clone of its own, which the copy test relies on. The enable and disable counts start at 0
// and are expected to stay there when the component is added to an active object: they record
// changes, not the initial state.
struct Counter : engine::Component {
    // Points at an int held by the test; left null, updates go uncounted.
    int* updates = nullptr;
    int enables = 0, disables = 0;
    void Update() override {
        if (updates) ++*updates;
    }
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

// Points at another object; copies point into their own copy.
struct Pointer : engine::Component {
    GameObject* target = nullptr;
    // The copy constructor takes target over unchanged, so right after cloning the copy still
    // points into the original subtree.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Pointer>(*this); }
    // Second half of the copy: the map turns an object of the original subtree into its
    // counterpart, and gives back an object outside it as it was.
    void RemapReferences(const engine::CloneMap& map) override { target = map.Map(target); }
};

TEST(Hierarchy, FindsChildrenByPathAndKeepsSiblingOrder) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& lane = rt.CreateObject("LaneSD");
    GameObject& judge = rt.CreateObject("Judge", &lane);
    GameObject& miss = rt.CreateObject("miss", &judge);
    rt.CreateObject("good", &judge);
    GameObject& perfect = rt.CreateObject("perfect", &judge);

    struct Case {
        const char* path;
        GameObject* found;
    };
    // A path starts at the object's direct children and is not a search: "perfect" alone finds
    // nothing, although it sits one level deeper. The empty path is the object itself.
    const Case cases[] = {{"Judge/perfect", &perfect}, {"Judge/miss", &miss}, {"Judge", &judge}, {"", &lane},
                          {"Judge/none", nullptr},     {"perfect", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lane.Find(c.path), c.found);
    }
    EXPECT_EQ(perfect.PathFrom(lane), "Judge/perfect");

    EXPECT_EQ(ChildNames(judge), (std::vector<std::string>{"miss", "good", "perfect"}));
    perfect.SetAsFirstSibling();
    EXPECT_EQ(ChildNames(judge), (std::vector<std::string>{"perfect", "miss", "good"}));
    perfect.SetAsLastSibling();
    // The index is the place after the move: from miss, good, perfect, moving miss to 1 gives
    // good, miss, perfect.
    miss.SetSiblingIndex(1);
    EXPECT_EQ(ChildNames(judge), (std::vector<std::string>{"good", "miss", "perfect"}));
    EXPECT_EQ(perfect.GetSiblingIndex(), 2);
    // An index past the end means the last place.
    miss.SetSiblingIndex(99);
    EXPECT_EQ(ChildNames(judge), (std::vector<std::string>{"good", "perfect", "miss"}));

    // A parent below itself is refused and changes nothing.
    EXPECT_FALSE(lane.SetParent(&perfect));
    EXPECT_EQ(lane.parent(), nullptr);
}

TEST(Hierarchy, ActiveFlagsFollowTheParents) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    int updates = 0;
    GameObject& root = rt.CreateObject("root");
    GameObject& child = rt.CreateObject("child", &root);
    auto& counter = child.AddComponent<Counter>();
    counter.updates = &updates;

    app.Step(0.01);
    EXPECT_EQ(updates, 1);
    root.SetActive(false);
    // A parent's switch leaves the child's own flag alone; what changes is the combined state
    // through the hierarchy.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    // The callback comes from SetActive itself, before any step.
    EXPECT_EQ(counter.disables, 1);
    app.Step(0.01);
    EXPECT_EQ(updates, 1) << "an object under an inactive parent gets no update";

    // Switched off while already inactive through its parent, so that turning the root on again is
    // not enough to enable it.
    child.SetActive(false);
    root.SetActive(true);
    EXPECT_EQ(counter.enables, 0) << "still inactive itself";
    child.SetActive(true);
    EXPECT_EQ(counter.enables, 1);
    app.Step(0.01);
    EXPECT_EQ(updates, 2);

    // Moving under an inactive parent turns it off; a disabled component gets no update.
    GameObject& off = rt.CreateObject("off");
    off.SetActive(false);
    child.SetParent(&off);
    EXPECT_FALSE(child.activeInHierarchy());
    // Brought back under no parent, so the child is active again and the missing update below can
    // only come from the disabled component.
    child.SetParent(nullptr);
    counter.SetEnabled(false);
    app.Step(0.01);
    EXPECT_EQ(updates, 2);
}

TEST(Hierarchy, InstantiateCopiesTheSubtreeAndItsInnerReferences) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& pool = rt.CreateObject("pool");
    // Made directly and not through CreateObject, it stands outside the copied subtree and serves
    // as the target that must stay as it is.
    GameObject outsider(rt, "outsider");
    GameObject& tmpl = rt.CreateObject("note", &pool);
    tmpl.transform().SetLocalPosition({1, 2, 3});
    GameObject& piano = rt.CreateObject("Piano", &tmpl);
    piano.SetActive(false);
    // One reference points into the subtree and one out of it, to cover both answers of the map.
    tmpl.AddComponent<Pointer>().target = &piano;
    piano.AddComponent<Pointer>().target = &outsider;
    tmpl.AddComponent<Counter>();  // cannot copy itself: the copy lacks it

    GameObject& copy = rt.Instantiate(tmpl, &pool);
    EXPECT_EQ(copy.name(), "note");
    EXPECT_EQ(copy.parent(), &pool);
    // The same name twice: the original stays in place and the copy joins it under the given
    // parent, without a changed name.
    EXPECT_EQ(ChildNames(pool), (std::vector<std::string>{"note", "note"}));
    EXPECT_EQ(copy.transform().localPosition(), glm::vec3(1, 2, 3));
    GameObject* copiedPiano = copy.Find("Piano");
    ASSERT_NE(copiedPiano, nullptr);
    EXPECT_NE(copiedPiano, &piano);
    EXPECT_FALSE(copiedPiano->activeSelf());
    EXPECT_EQ(copy.GetComponent<Pointer>()->target, copiedPiano);
    EXPECT_EQ(copiedPiano->GetComponent<Pointer>()->target, &outsider) << "outside the copy: unchanged";
    EXPECT_EQ(copy.GetComponent<Counter>(), nullptr);
}

TEST(Hierarchy, DestroyTakesTheSubtreeAtTheEndOfTheFrame) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& root = rt.CreateObject("root");
    GameObject& a = rt.CreateObject("a", &root);
    rt.CreateObject("a1", &a);
    rt.CreateObject("b", &root);
    // Taken before the killer and the camera exist, so it covers root, a, a1 and b along with
    // whatever the app already holds.
    const size_t before = rt.ObjectCount();

    struct Killer : engine::Component {
        GameObject* victim = nullptr;
        void Update() override {
            // std::exchange clears victim before the call, so a later update cannot destroy the
            // same object again through a stale pointer.
            if (victim) runtime().Destroy(*std::exchange(victim, nullptr));
        }
    };
    auto& killer = rt.CreateObject("killer").AddComponent<Killer>();
    killer.victim = &a;
    rt.CreateObject("Main Camera").AddComponent<engine::Camera>();
    // Gives the victim something to draw, so the sprite count can tell whether it was still there
    // when the frame was drawn.
    a.AddComponent<engine::SpriteRenderer>().sprite = std::make_shared<engine::Sprite>();
    app.Step(0.01);
    EXPECT_EQ(rt.HeadlessRenderer().CountKind(engine::DrawKind::Sprite), 0u)
        << "gone before the frame is drawn";
    // Two added (killer and camera), two gone (a and its child a1).
    EXPECT_EQ(rt.ObjectCount(), before + 2 - 2);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b"}));
    EXPECT_EQ(rt.Find("a1"), nullptr);
}

TEST(Hierarchy, PersistentRootsKeepTheirChildrenAcrossSceneLoads) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    // The scene's loader creates nothing, so whatever is found after the load must have survived
    // it.
    rt.RegisterScene("Next", [](engine::Runtime&) {});
    GameObject& keep = rt.CreateObject("keep");
    // Set on the root alone; the child is not marked and must be kept through its parent.
    keep.DontDestroyOnLoad();
    rt.CreateObject("child", &keep).SetTag("MainCanvas");
    rt.CreateObject("gone");
    rt.LoadScene("Next");
    // Looked up without a step in between: the load has to be complete when LoadScene returns.
    EXPECT_NE(rt.FindWithTag("MainCanvas"), nullptr);
    EXPECT_EQ(rt.Find("gone"), nullptr);
}

}  // namespace
