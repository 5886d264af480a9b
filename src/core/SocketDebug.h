// The local event feed: a TCP server on 127.0.0.1 that tells one local client (a test or companion
// tool) when a run starts, when a drum chip reaches the judge line and when the results open.
// Sending never blocks the caller: texts go to a queue served by a thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/GameObject.h"

class SocketDebug : public engine::Component {
public:
    enum class RunEvent : int { EventSubFolder = 1, EventGameStart = 2, EventSettlement = 3, EventChip = 4 };
    static const char* RunEventName(RunEvent e);

    // Settings read when the server opens. Port 0 takes any free port (tests read BoundPort).
    static inline int Port = 10022;
    // How often the listener looks again whether the held client has left.
    static inline std::atomic<double> RecheckSeconds{5.0};
    // A client that takes longer than this to accept one text is dropped.
    static constexpr int kSendTimeoutMs = 1000;
    // Texts waiting beyond this many are dropped.
    static constexpr size_t kMaxQueued = 4096;

    // The event texts, character for character as the tools expect them.
    static std::string GameStartEvent();
    static std::string SettlementEvent();
    static std::string ChipEvent(int lane);

    static SocketDebug* Instance();
    // Queues the text for the connected client; nothing when there is no feed or no client.
    static void Send(const std::string& str);
    // Whether a text sent now would reach a client: senders of frequent events skip building
    // their text otherwise.
    static bool IsHeard();

    // Binds 127.0.0.1:Port and starts the threads; a failure is logged and the feed stays off.
    bool openServer();
    int BoundPort() const { return m_BoundPort.load(); }
    bool HasClient() const;
    // Clients accepted since the server opened.
    int ClientsServed() const { return m_ClientsServed.load(); }

    ~SocketDebug() override;
    void Awake() override;
    void Start() override { openServer(); }
    void OnDestroy() override;

private:
    struct Client {
        explicit Client(int f) : fd(f) {}
        ~Client();
        const int fd;
        std::atomic<bool> dropped{false};
    };
    struct Queued {
        std::shared_ptr<Client> client;
        std::string text;
    };

    void Enqueue(const std::string& str);
    void listen();
    void Received(std::shared_ptr<Client> client);
    void SendLoop();
    void Release(const std::shared_ptr<Client>& client);
    void WaitUnlessStopped(double seconds);
    void Stop();

    static inline std::mutex s_InstanceLock;
    static inline SocketDebug* m_Instance = nullptr;

    int m_ListenFd = -1;
    int m_WakeRead = -1, m_WakeWrite = -1;  // written once to wake every poll at shut-down
    std::atomic<int> m_BoundPort{0};
    std::atomic<int> m_ClientsServed{0};

    mutable std::mutex m_Mutex;  // guards everything below
    std::condition_variable m_QueueCv, m_StopCv;
    bool m_Stop = false;
    std::shared_ptr<Client> socketSend;
    std::deque<Queued> m_Queue;

    std::thread m_ListenThread, m_SendThread;
    std::thread m_ReceiveThread;  // started and joined by the listener only
};
