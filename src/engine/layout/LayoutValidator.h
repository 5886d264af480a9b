// Checks a layout resource against what its loader asks of it: every child path the code looks
// up, with the component kind it expects there, and every reference and component the layout's
// own entries hold. Each problem is reported; nothing is logged. Tests run it over data/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/LayoutReport.h"

namespace engine {

class Runtime;

struct LayoutRequirement {
    std::string path;       // child path from the layout's root ("Judge/perfect"); "" the root
    std::string component;  // a kind by its layout name, or empty for the object alone
};

class LayoutValidator {
public:
    explicit LayoutValidator(Runtime& runtime) : m_Runtime(runtime) {}
    // Builds the layout under a scratch object, checks it, and throws the copy away.
    std::vector<LayoutProblem> Check(std::string_view layoutPath,
                                     const std::vector<LayoutRequirement>& needs);

private:
    Runtime& m_Runtime;
};

}  // namespace engine
