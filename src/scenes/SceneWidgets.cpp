// Building the widgets' pieces.
#include "scenes/SceneWidgets.h"

#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/SpriteRenderer.h"
#include "scenes/ComboScript.h"
#include "scenes/EventTouch.h"
#include "scenes/ScoreAnim.h"

namespace {

constexpr const char* kBillboard = "ComboBillboard";
constexpr const char* kCamera1 = "Camera1";
constexpr const char* kCamera2 = "Camera2";
constexpr const char* kDigits = "ScoreDigits";
constexpr const char* kNumTemp = "ScoreDigits/NumTemp";
constexpr const char* kPictures = "DigitPictures";
constexpr const char* kPads = "TouchPads";

std::string Picture(int d) { return std::string(kPictures) + "/" + std::to_string(d); }

}  // namespace

const std::vector<engine::LayoutRequirement>& SceneWidgets::LayoutNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = [] {
        std::vector<engine::LayoutRequirement> n = {
            {kBillboard, "SpriteRenderer"}, {kCamera1, "Camera"}, {kCamera2, "Camera"}, {kDigits, ""},
            {kNumTemp, "SpriteRenderer"},   {kPads, ""},
        };
        for (int d = 0; d <= 9; ++d) n.push_back({Picture(d), "SpriteRenderer"});
        // Pads run from 0 to 10, eleven in all, one more than the digits.
        for (int p = 0; p <= 10; ++p)
            n.push_back({std::string(kPads) + "/" + std::to_string(p), "BoxCollider"});
        return n;
    }();
    return needs;
}

// Each piece is looked up on its own: a missing one leaves its pointer null, or pads empty, and
// the rest is still built. Callers therefore have to check the members separately, not just root.
SceneWidgets SceneWidgets::Create(engine::GameObject* parent) {
    SceneWidgets w;
    auto& rt = engine::Runtime::Current();
    w.root = rt.Layouts().Instantiate(kLayout, parent);
    if (!w.root) {
        engine::Log::Error("The scene widgets cannot be built: their layout did not load");
        return w;
    }
    if (engine::GameObject* b = w.root->Find(kBillboard)) {
        w.billboard = &b->AddComponent<ComboScript>();
        w.billboard->m_Camera1 = w.root->Find(kCamera1);
        w.billboard->m_Camera2 = w.root->Find(kCamera2);
    }
    if (engine::GameObject* d = w.root->Find(kDigits)) {
        w.digits = &d->AddComponent<ScoreAnim>();
        w.digits->m_NumTemp = w.root->Find(kNumTemp);
        // Hidden here as well as in ScoreAnim::Awake, because m_NumTemp is assigned only after
        // AddComponent; an Awake run during that call would still find it null.
        if (w.digits->m_NumTemp) w.digits->m_NumTemp->SetActive(false);
        for (int k = 0; k <= 9; ++k) {
            engine::GameObject* pic = w.root->Find(Picture(k));
            auto* r = pic ? pic->GetComponent<engine::SpriteRenderer>() : nullptr;
            // The digits share these sprite objects, and ScoreAnim detects a changed digit by
            // comparing the pointers. A picture that is not found leaves its entry null.
            if (r) w.digits->m_NumSprite[static_cast<size_t>(k)] = r->sprite;
        }
    }
    if (engine::GameObject* pads = w.root->Find(kPads)) {
        // Pads are stored in child order and their names are not read here, so pads[i] is the pad
        // named i only while the layout lists them in that order.
        for (engine::GameObject* pad : pads->children()) w.pads.push_back(&pad->AddComponent<EventTouch>());
    }
    return w;
}
