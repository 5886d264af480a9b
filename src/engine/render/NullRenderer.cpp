// Recording draw lists.
#include "engine/render/NullRenderer.h"

#include <algorithm>

namespace engine {

// Keeps the passes and items of the latest frame, leaving out the builder's scratch, and answers
// counts from that copy.
void NullRenderer::Render(const DrawList& list) {
    m_Last.passes.assign(list.passes.begin(), list.passes.end());
    m_Last.items.assign(list.items.begin(), list.items.end());
    ++m_Frames;
}

// Counts across all passes, so a renderer drawn by two cameras counts twice.
size_t NullRenderer::CountKind(DrawKind kind) const {
    return static_cast<size_t>(std::count_if(m_Last.items.begin(), m_Last.items.end(),
                                             [kind](const DrawItem& i) { return i.kind == kind; }));
}

}  // namespace engine
