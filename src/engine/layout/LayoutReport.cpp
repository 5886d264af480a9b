// Layout problems, logged as they come or kept for the validator.
#include "engine/layout/LayoutReport.h"

#include "engine/Log.h"

namespace engine {

void LayoutReport::Add(std::string path, std::string what) {
    if (m_LogEach) Log::Error("layout " + m_Layout + ": " + (path.empty() ? "<root>" : path) + ": " + what);
    m_Problems.push_back({m_Layout, std::move(path), std::move(what)});
}

}  // namespace engine
