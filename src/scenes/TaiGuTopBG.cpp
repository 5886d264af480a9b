// The band of cells and its sweeps.
#include "scenes/TaiGuTopBG.h"

#include <cmath>

#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/tween/Tween.h"
#include "scenes/parts/CanvasPlacement.h"

// A cell assigned beforehand wins over the child named "cell". With neither, BuildGrid returns at
// once and the band has no cells.
void TaiGuTopBG::Start() {
    if (!m_TempCell) m_TempCell = gameObject().Find("cell");
    BuildGrid();
}

// Builds the grid once; a second call finds m_CellList filled and returns. On a 1920 by 1080
// screen at one unit per pixel, W is 1920 and H is 540 - 340 = 200, which gives 19 columns and 2
// rows.
void TaiGuTopBG::BuildGrid() {
    if (!m_CellList.empty() || !m_TempCell) return;
    const auto& rt = runtime();
    const float a = CanvasPlacement::UnitsPerPixel(rt);
    const float W = a * static_cast<float>(rt.ScreenWidth());
    const float H = a * static_cast<float>(std::max(1, rt.ScreenHeight())) * 0.5f - 340;
    m_Spacing = 104;
    m_CellSize = 100;
    m_Column = std::max(1, static_cast<int>(std::ceil(W / static_cast<float>(m_Spacing))));
    // On a low screen H can be zero or negative; the lower bound still leaves one row.
    m_Row = std::max(1, static_cast<int>(std::ceil(H / static_cast<float>(m_Spacing))));
    // The template is sized before the loop below, so that its copies start out with the same
    // size.
    if (auto* r = m_TempCell->GetComponent<engine::RectTransform>()) {
        r->sizeDelta = {static_cast<float>(m_CellSize), static_cast<float>(m_CellSize)};
        r->positionFromTransform = true;
    }
    if (auto* r = gameObject().GetComponent<engine::RectTransform>()) r->sizeDelta = {W, H};

    const int count = m_Column * m_Row;
    m_CellList.reserve(static_cast<size_t>(count));
    // Rounding up makes the grid wider than the band, and the excess is split between both sides.
    // With 19 columns, 1976 units on 1920, the first centre is 52 - 28 = 24 and the grid overhangs
    // by 28 at each end.
    const float x0 = 52 + (W - static_cast<float>(m_Column * m_Spacing)) / 2;
    const float y0 = 52 + (H - static_cast<float>(m_Row * m_Spacing)) / 2;
    for (int i = 0; i < count; ++i) {
        // The template becomes cell 0. Cells are stored row by row, so index = posY * m_Column +
        // posX, which the sweeps rely on.
        engine::GameObject& o = i == 0 ? *m_TempCell : runtime().Instantiate(*m_TempCell, &gameObject());
        Cell c;
        c.img = o.GetComponent<engine::Image>();
        c.posX = i % m_Column;
        c.posY = i / m_Column;
        o.transform().SetLocalPosition(
            {x0 + static_cast<float>(m_Spacing * c.posX), y0 + static_cast<float>(m_Spacing * c.posY), 0});
        o.transform().SetLocalScale({1, 1, 1});
        m_CellList.push_back(c);
    }
    // A middle-out step yields at most two cells per row, so m_Step does not have to grow during a
    // sweep.
    m_Step.reserve(static_cast<size_t>(2 * m_Row));
}

void TaiGuTopBG::FixedUpdate() {
    const float now = static_cast<float>(runtime().Loop().FrameTime());
    if (m_AutoEffectTimer < now) {
        // The next sweep is timed from now, not from the moment it was due, so a long stall is
        // followed by one sweep and not a burst.
        m_AutoEffectTimer = now + m_EffectInterval;
        StartSweep();
    }
}

void TaiGuTopBG::StartSweep() {
    const Sweep sweep = NextSweep();
    ++clickCount;
    StartCoroutine(RunSweep(sweep));
}

engine::Color TaiGuTopBG::NewColour() {
    std::uniform_real_distribution<float> u(0, 1);
    const float r = u(m_Random), g = u(m_Random), b = u(m_Random);
    return {r, g, b, m_Alpha};
}

// Step k takes the cells k places right and left of the middle in each row. With 19 columns c is
// 9: in the first row k = 0 gives 9 and 8, and k = 9 gives 18 while -1 is dropped.
void TaiGuTopBG::MiddleOutStep(int k, int columns, int rows, int cellCount, std::vector<int>& out) {
    out.clear();
    const int c = columns / 2;
    for (int r = 0; r < rows; ++r) {
        const int right = r * columns + c + k;
        const int left = r * columns + c - k - 1;
        if (right < cellCount) out.push_back(right);
        if (left >= 0) out.push_back(left);
    }
}

// Sweeps that recolour also bring the scale back to 1, so cells shrunk by Change5 reappear. Angle
// and scale are read from the members at this moment, so a sweep started meanwhile also affects
// the cells an older one has yet to reach.
void TaiGuTopBG::Touch(Cell& cell, Sweep sweep, const engine::Color& colour) {
    if (!cell.img) return;
    engine::GameObject& o = cell.img->gameObject();
    engine::Transform& t = o.transform();
    const glm::vec3 turn{0, 0, -m_CellAngle};  // about (0, 0, -1)
    switch (sweep) {
        case Sweep::Change2:
            engine::Tween::ColorTo(*cell.img, o, colour, kTween_s);
            engine::Tween::RotateLocal(t, turn, kTween_s);
            engine::Tween::Scale(t, {1, 1, 1}, kTween_s);
            break;
        case Sweep::Change3:
            engine::Tween::ColorTo(*cell.img, o, colour, kSlowColour_s);
            engine::Tween::Scale(t, {1, 1, 1}, kTween_s);
            break;
        case Sweep::Change4:
            engine::Tween::ColorTo(*cell.img, o, colour, kSlowColour_s);
            engine::Tween::Scale(t, {1, 1, 1}, kTween_s);
            engine::Tween::RotateLocal(t, turn, kTween_s);
            break;
        case Sweep::Change5: {
            const float s = static_cast<float>(m_CellScale);
            engine::Tween::RotateLocal(t, turn, kTween_s);
            engine::Tween::Scale(t, {s, s, s}, kTween_s);
            break;
        }
    }
}

engine::Task TaiGuTopBG::RunSweep(Sweep sweep) {
    engine::Color colour{1, 1, 1, m_Alpha};
    // Change5 does not recolour, so it draws no random numbers and the white set above goes
    // unused.
    if (sweep != Sweep::Change5) colour = NewColour();
    if (sweep != Sweep::Change3) m_CellAngle += 90;
    // Alternates between shrinking the cells away and bringing them back.
    if (sweep == Sweep::Change5) m_CellScale = m_CellScale == 1 ? 0 : 1;
    const int count = static_cast<int>(m_CellList.size());
    if (sweep == Sweep::Change2) {
        // Change2 runs column by column from index 0 upwards, with one pause per column; the other
        // sweeps start in the middle.
        for (int col = 0; col < m_Column; ++col) {
            for (int r = 0; r < m_Row; ++r) {
                const int i = r * m_Column + col;
                if (i < count) Touch(m_CellList[static_cast<size_t>(i)], sweep, colour);
            }
            co_await engine::WaitSeconds(kStepPause_s);
        }
        co_return;
    }
    // The bound is inclusive because an odd width needs the extra step: with 5 columns, k = 2 is
    // the one that reaches column 4.
    for (int k = 0; k <= m_Column / 2; ++k) {
        // Used up before the pause: two sweeps may share it.
        MiddleOutStep(k, m_Column, m_Row, count, m_Step);
        for (int i : m_Step) Touch(m_CellList[static_cast<size_t>(i)], sweep, colour);
        co_await engine::WaitSeconds(kStepPause_s);
    }
}
