// Component kinds by the names layouts use ("SpriteRenderer", "Button", a screen's class name).
// The engine's own kinds are there from the start; each area adds its own at start-up.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class Component;

class ComponentFactory {
public:
    using Make = std::function<std::unique_ptr<Component>()>;
    ComponentFactory();
    void Register(const std::string& name, Make make);
    template <typename T>
    void Register(const std::string& name) {
        Register(name, [] { return std::make_unique<T>(); });
    }
    bool Has(const std::string& name) const { return m_Makers.count(name) != 0; }
    std::unique_ptr<Component> Create(const std::string& name) const;

private:
    std::map<std::string, Make, std::less<>> m_Makers;
};

}  // namespace engine
