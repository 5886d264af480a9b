// Spline nodes, curves and samples.
#include "engine/spline/Spline.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Holds the nodes as the source of truth and derives one curve for each neighbouring pair. Every
// edit of a live spline ends in Changed, which marks the curves stale, raises the version and
// calls the listeners; the reads go through Rebuild first, so several edits in a row cost one
// rebuild. Sampling picks the curve, samples within it and adds the lengths of the curves before
// it. The code relies on at least two nodes, which the constructor, the layout reader and
// RemoveNode all keep.
Spline::Spline() {
    // A new spline is one curve of one unit along z, as an editor would make it.
    m_Nodes.push_back({{0, 0, 0}, {0, 0, 0.5f}});
    m_Nodes.push_back({{0, 0, 1}, {0, 0, 1.5f}});
}

// The assignment replaces the two nodes the constructor made. Listeners are not carried over, and
// the copy counts its versions from its own start.
std::unique_ptr<Component> Spline::Clone() const {
    auto copy = std::make_unique<Spline>();
    copy->SetEnabled(enabled());
    copy->m_Nodes = m_Nodes;
    copy->m_Stale = true;
    return copy;
}

// Builds the new list aside and swaps it in only when it holds two nodes or more, so unusable
// input leaves the current nodes untouched.
void Spline::ReadLayout(LayoutFields& fields) {
    const auto* nodes = fields.Raw("nodes");
    if (!nodes) return;
    if (!nodes->is_array() || nodes->size() < 2) {
        fields.Problem("nodes", "a spline needs a list of two nodes or more");
        return;
    }
    std::vector<SplineNode> read;
    for (const auto& n : *nodes) {
        SplineNode node;
        auto vec3 = [&](const char* key, glm::vec3& out) {
            // A missing key or a malformed value leaves the node's default in place.
            const auto it = n.find(key);
            if (it == n.end()) return;
            if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
                (*it)[2].is_number()) {
                out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
            }
        };
        if (!n.is_object()) continue;
        vec3("position", node.position);
        vec3("direction", node.direction);
        vec3("up", node.up);
        if (auto it = n.find("roll"); it != n.end() && it->is_number()) node.roll = it->get<float>();
        if (auto it = n.find("scale"); it != n.end() && it->is_array() && it->size() == 2 &&
                                       (*it)[0].is_number() && (*it)[1].is_number()) {
            node.scale = {(*it)[0].get<float>(), (*it)[1].get<float>()};
        }
        read.push_back(node);
    }
    // Entries that are not objects were skipped, so a list that was long enough at first can still
    // fall short here.
    if (read.size() < 2) return;
    m_Nodes = std::move(read);
    Changed();
}

void Spline::SetNode(size_t i, const SplineNode& node) {
    if (i >= m_Nodes.size()) return;
    m_Nodes[i] = node;
    Changed();
}

void Spline::SetNodePosition(size_t i, const glm::vec3& position) {
    if (i >= m_Nodes.size()) return;
    // The handle moves with the node, so the curve keeps its direction there.
    m_Nodes[i].direction += position - m_Nodes[i].position;
    // Must follow the handle's shift, which needs the old position. Moving a node from z = 1 to 3
    // takes its handle from 1.5 to 3.5.
    m_Nodes[i].position = position;
    Changed();
}

void Spline::AddNode(const SplineNode& node) {
    m_Nodes.push_back(node);
    Changed();
}

void Spline::InsertNode(size_t index, const SplineNode& node) {
    // An index past the end appends.
    m_Nodes.insert(m_Nodes.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_Nodes.size())), node);
    Changed();
}

bool Spline::RemoveNode(size_t index) {
    // Rebuild takes the node count minus one as the curve count, so a spline must not run out of
    // nodes.
    if (m_Nodes.size() <= 2 || index >= m_Nodes.size()) return false;
    m_Nodes.erase(m_Nodes.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
    return true;
}

// The stale mark and version are set before the calls, so a listener that samples the spline at
// once already sees the new shape. Listeners run in the order they were added, and a standard
// exception from one is logged without stopping the rest.
void Spline::Changed() {
    m_Stale = true;
    ++m_Version;
    for (size_t i = 0; i < m_Listeners.size(); ++i) {
        try {
            m_Listeners[i].second();
        } catch (const std::exception& e) {
            Log::Exception(std::string("spline listener: ") + e.what());
        }
    }
}

void Spline::Rebuild() const {
    if (!m_Stale) return;
    // Resizing reuses the vector's storage, so a rebuild with the same node count allocates
    // nothing.
    m_Curves.resize(m_Nodes.size() - 1);
    m_Length = 0;
    for (size_t i = 0; i + 1 < m_Nodes.size(); ++i) {
        m_Curves[i].Set(m_Nodes[i], m_Nodes[i + 1]);
        m_Length += m_Curves[i].Length();
    }
    m_Stale = false;
}

const std::vector<CubicBezierCurve>& Spline::Curves() const {
    Rebuild();
    return m_Curves;
}

float Spline::Length() const {
    Rebuild();
    return m_Length;
}

CurveSample Spline::GetSample(float t) const {
    Rebuild();
    const float maxT = static_cast<float>(m_Curves.size());
    // Written as a negation so that NaN also becomes 0.
    if (!(t >= 0)) t = 0;
    if (t > maxT) t = maxT;
    // With three nodes t runs from 0 to 2: 1.25 is curve 1 at 0.25. At t = 2 the index is one too
    // high and is pulled back, giving curve 1 at its end.
    size_t index = static_cast<size_t>(std::floor(t));
    if (index >= m_Curves.size()) index = m_Curves.size() - 1;
    CurveSample s = m_Curves[index].GetSample(t - static_cast<float>(index));
    float before = 0;
    for (size_t i = 0; i < index; ++i) before += m_Curves[i].Length();
    // From here the distance counts from the start of the spline, while timeInCurve stays relative
    // to the curve.
    s.distanceInCurve += before;
    return s;
}

CurveSample Spline::GetSampleAtDistance(float d) const {
    Rebuild();
    if (!(d >= 0)) d = 0;
    float before = 0;
    for (size_t i = 0; i < m_Curves.size(); ++i) {
        const float len = m_Curves[i].Length();
        // The last curve takes whatever remains, which covers distances past the end and rounding
        // in the sum. With lengths 2 and 3, d = 4 falls on the second curve at 2.
        if (d <= before + len || i + 1 == m_Curves.size()) {
            CurveSample s = m_Curves[i].GetSampleAtDistance(d - before);
            s.distanceInCurve += before;
            return s;
        }
        before += len;
    }
    return {};
}

Spline::ListenerId Spline::AddChangedListener(std::function<void()> fn) {
    m_Listeners.emplace_back(m_NextListener, std::move(fn));
    // Ids count upwards and are not handed out again after a removal.
    return m_NextListener++;
}

void Spline::RemoveChangedListener(ListenerId id) {
    m_Listeners.erase(
        std::remove_if(m_Listeners.begin(), m_Listeners.end(), [id](const auto& l) { return l.first == id; }),
        m_Listeners.end());
}

}  // namespace engine
