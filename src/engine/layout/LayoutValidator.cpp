// Layout checks.
#include "engine/layout/LayoutValidator.h"

#include <typeinfo>

#include "engine/Runtime.h"
#include "engine/layout/ComponentFactory.h"
#include "engine/layout/LayoutLibrary.h"

namespace engine {

// Checks a layout by really building it, then compares the result with the paths and components
// the caller needs. It reads and parses the file itself, bypassing the library's cache, and hands
// Instantiate a report that only collects. Problems from the build and from the comparison thus
// end up in one list. A file that cannot be read or parsed returns early, before any object is
// made.
std::vector<LayoutProblem> LayoutValidator::Check(std::string_view layoutPath,
                                                  const std::vector<LayoutRequirement>& needs) {
    LayoutReport report{std::string(layoutPath), false};
    const auto text = m_Runtime.Data().ReadFile(std::string(layoutPath) + ".json");
    if (!text) {
        report.Add("", "layout resource not found");
        return report.Problems();
    }
    LayoutResource layout;
    layout.path = std::string(layoutPath);
    std::string error;
    if (!LayoutLibrary::Parse(*text, layout.root, error)) {
        report.Add("", error);
        return report.Problems();
    }
    GameObject& scratch = m_Runtime.CreateObject("LayoutValidator");
    scratch.SetActive(false);  // nothing of the copy runs
    GameObject* root = m_Runtime.Layouts().Instantiate(layout, &scratch, report);
    if (root) {
        for (const auto& need : needs) {
            GameObject* o = root->Find(need.path);
            if (!o) {
                report.Add(need.path, "missing");
                continue;
            }
            if (need.component.empty()) continue;
            // A throwaway instance supplies the type to compare with, since the factory knows
            // kinds only by name.
            const auto probe = m_Runtime.Components().Create(need.component);
            if (!probe) {
                report.Add(need.path, "unknown component \"" + need.component + "\"");
                continue;
            }
            bool found = false;
            const auto& wanted = *probe;
            for (const auto& c : o->components()) {
                const auto& have = *c;
                // The match is on the exact type: a component of a class derived from the wanted
                // one does not count.
                found = found || typeid(have) == typeid(wanted);
            }
            if (!found) report.Add(need.path, "no " + need.component);
        }
    }
    // Reached whether or not a root was built, and takes the copy away with its scratch parent.
    m_Runtime.Destroy(scratch);
    return report.Problems();
}

}  // namespace engine
