// Layout resources: JSON files under the data folder loaded by path without extension
// ("Prefab/UI/MessageBox" is data/Prefab/UI/MessageBox.json) and made into objects under a
// parent. The format is described in data/Prefab/README.md. A missing or broken resource loads
// as nothing, with one logged error; a component or reference the layout gets wrong is logged
// and left out, and the rest of the layout still stands.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class LayoutReport;
class Runtime;

struct LayoutResource {
    std::string path;
    nlohmann::json root;  // the root node
};

class LayoutLibrary {
public:
    explicit LayoutLibrary(Runtime& runtime) : m_Runtime(runtime) {}

    // Parsed once and kept; null (logged) when missing or not a layout.
    std::shared_ptr<const LayoutResource> Load(std::string_view path);
    // A copy of the layout under `parent` (at the root when null); null when it cannot load.
    GameObject* Instantiate(std::string_view path, GameObject* parent = nullptr);
    GameObject* Instantiate(const LayoutResource& layout, GameObject* parent, LayoutReport& report);
    void ClearCache() { m_Cache.clear(); }

    // Parses layout text; false with a message when it is not a layout.
    static bool Parse(std::string_view text, nlohmann::json& root, std::string& error);

private:
    Runtime& m_Runtime;
    std::map<std::string, std::shared_ptr<const LayoutResource>, std::less<>> m_Cache;
};

}  // namespace engine
