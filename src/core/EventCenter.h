// The process-wide event bus: from an event name to the ordered listeners of that name, all of one
// signature. Safe from any thread; listeners run on the raising thread, outside the bus's lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/CallBack.h"

class EventCenter {
public:
    // A listener or a broadcast whose signature differs from the one the name already has.
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static bool ContainsKey(std::string_view key);

    template <typename... Args>
    static void AddListener(std::string_view key, const CallBack<Args...>& callBack);

    // Removes the last registration equal to `callBack`; the name goes with its last listener.
    // A broadcast already running on another thread may still call the removed listener once.
    template <typename... Args>
    static void RemoveListener(std::string_view key, const CallBack<Args...>& callBack);
    static void RemoveListener(std::string_view key);

    // Calls the listeners in registration order, each with its own copy of the arguments. A
    // listener's exception passes out to the raiser and the later listeners are not called.
    // Listeners added or removed meanwhile count from the next broadcast on.
    template <typename... Args>
    static void Broadcast(std::string_view key, Args... args);

    // Empties the whole table (tests; the table lives as long as the process).
    static void Clear();

private:
    struct Signature {
        const std::type_info* type;
        std::string (*name)();  // only made for an error text
    };

    // Lists are never changed once published: adds and removes swap in a new one, so a broadcast
    // can keep walking the list it took.
    struct Entry {
        Signature signature{nullptr, nullptr};
        std::shared_ptr<const void> listeners;  // std::vector<CallBack<Args...>>
        std::size_t count = 0;
    };

    struct Table {
        std::mutex lock;
        std::map<std::string, Entry, std::less<>> entries;
    };

    template <typename... Args>
    using List = std::vector<CallBack<Args...>>;

    template <typename... Args>
    static Signature SignatureOf() {
        static_assert(sizeof...(Args) <= 5, "listeners take at most five arguments");
        return {&typeid(CallBack<Args...>), [] { return ReadableSignature({&typeid(Args)...}); }};
    }

    static Table& SharedTable();
    static std::string ReadableSignature(std::initializer_list<const std::type_info*> argumentTypes);

    // The steps below run with the table locked.
    static Entry& OnListenerAdding(Table& table, std::string_view key, const Signature& signature);
    static Entry* OnListenerRemoving(Table& table, std::string_view key, const Signature& signature);
    static void OnListenerRemoved(Table& table, std::string_view key);
    [[noreturn]] static void ThrowBroadcastError(std::string_view key);
};

template <typename... Args>
void EventCenter::AddListener(std::string_view key, const CallBack<Args...>& callBack) {
    const Signature signature = SignatureOf<Args...>();
    Table& table = SharedTable();
    std::lock_guard lock(table.lock);
    Entry& entry = OnListenerAdding(table, key, signature);
    auto next = std::make_shared<List<Args...>>();
    if (entry.listeners) *next = *std::static_pointer_cast<const List<Args...>>(entry.listeners);
    next->push_back(callBack);
    entry.signature = signature;
    entry.count = next->size();
    entry.listeners = std::move(next);
}

template <typename... Args>
void EventCenter::RemoveListener(std::string_view key, const CallBack<Args...>& callBack) {
    Table& table = SharedTable();
    std::lock_guard lock(table.lock);
    if (Entry* entry = OnListenerRemoving(table, key, SignatureOf<Args...>())) {
        const auto& old = *std::static_pointer_cast<const List<Args...>>(entry->listeners);
        const auto last = std::find(old.rbegin(), old.rend(), callBack);
        if (last != old.rend()) {
            const auto gone = std::prev(last.base());
            auto next = std::make_shared<List<Args...>>();
            next->reserve(old.size() - 1);
            next->insert(next->end(), old.begin(), gone);
            next->insert(next->end(), std::next(gone), old.end());
            entry->count = next->size();
            entry->listeners = std::move(next);
        }
    }
    OnListenerRemoved(table, key);
}

template <typename... Args>
void EventCenter::Broadcast(std::string_view key, Args... args) {
    static_assert(sizeof...(Args) <= 5, "events carry at most five arguments");
    std::shared_ptr<const List<Args...>> listeners;
    {
        Table& table = SharedTable();
        std::lock_guard lock(table.lock);
        const auto it = table.entries.find(key);
        if (it == table.entries.end() || it->second.count == 0) return;
        if (*it->second.signature.type != typeid(CallBack<Args...>)) ThrowBroadcastError(key);
        listeners = std::static_pointer_cast<const List<Args...>>(it->second.listeners);
    }
    for (const auto& callBack : *listeners) callBack(args...);
}
