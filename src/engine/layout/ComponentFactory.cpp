// The engine's component kinds.
#include "engine/layout/ComponentFactory.h"

#include "engine/anim/Animation.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/InputField.h"
#include "engine/canvas/LayoutGroup.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SplineMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/spline/Spline.h"

namespace engine {

// Keeps a map from a component's name in a layout to a function that builds one. The constructor
// fills it with the engine's own kinds, and Register adds further names to the same map. Layout
// code then asks Create for a fresh, unattached component by name and deals with null when the
// name is unknown. The strings here are what layout files write as "type", so changing one breaks
// the layouts that use it.
ComponentFactory::ComponentFactory() {
    Register<Camera>("Camera");
    Register<BoxCollider>("BoxCollider");
    Register<SpriteRenderer>("SpriteRenderer");
    Register<MeshRenderer>("MeshRenderer");
    Register<LineRenderer>("LineRenderer");
    Register<SplineMeshRenderer>("SplineMeshRenderer");
    Register<ParticleSystem>("ParticleSystem");
    Register<TextRenderer>("TextRenderer");
    Register<Spline>("Spline");
    Register<Animation>("Animation");
    Register<Canvas>("Canvas");
    Register<RectTransform>("RectTransform");
    Register<CanvasGroup>("CanvasGroup");
    Register<RectMask2D>("RectMask2D");
    Register<Image>("Image");
    Register<RawImage>("RawImage");
    Register<Text>("Text");
    Register<Button>("Button");
    Register<Toggle>("Toggle");
    Register<ToggleGroup>("ToggleGroup");
    Register<Dropdown>("Dropdown");
    Register<Slider>("Slider");
    Register<ScrollRect>("ScrollRect");
    Register<InputField>("InputField");
    Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    Register<GridLayoutGroup>("GridLayoutGroup");
    Register<ContentSizeFitter>("ContentSizeFitter");
}

// Assigning through operator[] means a name registered twice keeps the later maker, so an area can
// replace an engine kind by reusing its name.
void ComponentFactory::Register(const std::string& name, Make make) { m_Makers[name] = std::move(make); }

// Null stands for an unknown name, the empty string included unless it was registered. Callers
// turn that null into a reported problem.
std::unique_ptr<Component> ComponentFactory::Create(const std::string& name) const {
    const auto it = m_Makers.find(name);
    return it == m_Makers.end() ? nullptr : it->second();
}

}  // namespace engine
