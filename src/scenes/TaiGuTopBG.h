// The two-drum scene's band of square cells across the top of the canvas. The grid is built once
// when the object starts (columns to cover the canvas's width, rows to fill the band, centred);
// then on the first fixed step and every 10 s after, one of four sweeps runs over the cells in
// turn, recolouring, turning and shrinking or growing them column by column.
#pragma once

#include <random>
#include <vector>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "engine/Task.h"

namespace engine {
class Image;
}

class TaiGuTopBG : public engine::Component {
public:
    struct Cell {
        bool IsUsed = false;
        engine::Image* img = nullptr;
        int posX = 0;  // column
        int posY = 0;  // row
    };
    enum class Sweep { Change2 = 0, Change3 = 1, Change4 = 2, Change5 = 3 };

    static constexpr float kStepPause_s = 0.015f;
    static constexpr float kTween_s = 0.5f, kSlowColour_s = 1.0f;

    void Start() override;
    void FixedUpdate() override;

    // The grid for the screen's size now (nothing when it is built already).
    void BuildGrid();
    // The cell indexes a middle-outwards step k touches, in order.
    static void MiddleOutStep(int k, int columns, int rows, int cellCount, std::vector<int>& out);
    // The sweep the next start runs.
    Sweep NextSweep() const { return static_cast<Sweep>(clickCount % 4); }
    // Starts the next sweep now.
    void StartSweep();

    engine::GameObject* m_TempCell = nullptr;
    float m_Alpha = 0.5f;
    int m_Column = 0;
    int m_Row = 0;
    int m_Spacing = 24;
    int m_CellSize = 20;
    float m_EffectInterval = 10;
    std::vector<Cell> m_CellList;
    float m_CellAngle = 0;
    int m_CellScale = 1;
    float m_AutoEffectTimer = 0;
    int clickCount = 0;

private:
    engine::Task RunSweep(Sweep sweep);
    void Touch(Cell& cell, Sweep sweep, const engine::Color& colour);
    engine::Color NewColour();

    std::mt19937 m_Random{std::random_device{}()};
    std::vector<int> m_Step;
};
