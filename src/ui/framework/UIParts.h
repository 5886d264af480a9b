// Finding a screen's parts in its layout by path, and switching parts on and off, as every
// screen's set-up does. A missing part comes back null; switching a null part does nothing.
#pragma once

#include <string_view>

#include "engine/GameObject.h"

namespace ui {

template <typename T>
T* Part(const engine::GameObject& root, std::string_view path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

template <typename T>
T* Part(const engine::GameObject* root, std::string_view path) {
    return root ? Part<T>(*root, path) : nullptr;
}

inline void SetActive(engine::GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

inline void SetActive(engine::Component* c, bool on) {
    if (c) c->gameObject().SetActive(on);
}

}  // namespace ui
