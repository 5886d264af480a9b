// The main-thread work of the drum logic's hits: one shared queue of plain records, so that a hit on
// an input thread allocates nothing, run in order at the next turn of the main-thread queue.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Loom.h"
#include "engine/Log.h"
#include "game/BaseGameScene.h"
#include "game/GameLogic.h"

// The hits of every drum logic leave their work here, and the main-thread queue gets a call that
// captures nothing (which std::function keeps without a heap block): a hit from an input thread
// allocates nothing once the buffers have grown. Each call runs all the work there is, so the work
// of one logic keeps its order.
struct GameLogic::HitWorkQueue {
    std::mutex lock;
    std::vector<HitWork> pending;  // guarded by lock
    std::vector<HitWork> running;  // main thread, while draining
    bool draining = false;         // guarded by lock
};

GameLogic::HitWorkQueue& GameLogic::SharedHitWork() {
    static HitWorkQueue* queue = [] {
        // Never destroyed: work may still be queued at exit.
        auto* q = new HitWorkQueue;
        q->pending.reserve(64);
        q->running.reserve(64);
        return q;
    }();
    return *queue;
}

void GameLogic::QueueHitWork(uint64_t generation, HitWork work) {
    // Without a main-thread queue the work is dropped, as the queue would drop it.
    work.queueNumber = Loom::QueueNumber();
    if (work.queueNumber == 0) return;
    work.logic = weak_from_this();
    work.generation = generation;
    HitWorkQueue& queue = SharedHitWork();
    {
        std::lock_guard lock(queue.lock);
        queue.pending.push_back(std::move(work));
    }
    Loom::QueueOnMainThread(&GameLogic::RunQueuedHitWork);
}

void GameLogic::RunQueuedHitWork() {
    HitWorkQueue& queue = SharedHitWork();
    {
        std::lock_guard lock(queue.lock);
        if (queue.draining || queue.pending.empty()) return;
        queue.draining = true;
        queue.running.swap(queue.pending);
    }
    const uint64_t queueNumber = Loom::QueueNumber();
    for (const HitWork& work : queue.running) {
        // Work of a queue that has shut down, whose call was dropped with it, is dropped too.
        if (work.queueNumber != queueNumber) continue;
        // One failing piece is logged; the others still run, as queued actions do.
        try {
            const auto self = std::static_pointer_cast<GameLogic>(work.logic.lock());
            if (self && self->m_Generation.load() == work.generation) self->RunHitWork(work);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Hit work: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Hit work: unknown exception");
        }
    }
    queue.running.clear();
    std::lock_guard lock(queue.lock);
    queue.draining = false;
}

void GameLogic::RunHitWork(const HitWork& work) {
    switch (work.kind) {
        case HitWork::Kind::GaugeChange:
            ShowGaugeChange(work.change);
            break;
        case HitWork::Kind::ResumeIfWaitDone:
            ResumeIfWaitDone();
            break;
        case HitWork::Kind::SceneHit:
            if (m_Scene) m_Scene->OnHitEvent(work.type, work.hit);
            break;
    }
}