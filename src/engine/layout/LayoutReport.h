// What went wrong while a layout resource was read or checked: each problem with the layout's
// path, the object's path inside it, and what was missing. Loading logs them; the validator
// collects them.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct LayoutProblem {
    std::string layout;  // "Prefab/GameScene/GameScene3"
    std::string path;    // object path inside the layout ("" the root)
    std::string what;
};

class LayoutReport {
public:
    explicit LayoutReport(std::string layout, bool logEach = true)
        : m_Layout(std::move(layout)), m_LogEach(logEach) {}
    void Add(std::string path, std::string what);
    const std::vector<LayoutProblem>& Problems() const { return m_Problems; }
    const std::string& Layout() const { return m_Layout; }

private:
    std::string m_Layout;
    bool m_LogEach;
    std::vector<LayoutProblem> m_Problems;
};

}  // namespace engine
