// The headless renderer: keeps a copy of the last draw list and counts frames, for tests and
// benchmarks. Copying into the kept list reuses its storage, so steady frames allocate nothing.
#pragma once

#include <cstdint>

#include "engine/render/IRenderer.h"

namespace engine {

class NullRenderer : public IRenderer {
public:
    void Render(const DrawList& list) override;
    const DrawList& Last() const { return m_Last; }
    uint64_t Frames() const { return m_Frames; }
    size_t CountKind(DrawKind kind) const;

private:
    DrawList m_Last;
    uint64_t m_Frames = 0;
};

}  // namespace engine
