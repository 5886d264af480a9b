// The event bus's table and the checks shared by every signature.
#include "core/EventCenter.h"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/text/TextFormat.h"

namespace {

// Keeps one table from event name to listener list and guards every change to it with the table's
// mutex. The add and remove templates call the checking steps here while holding that lock, then
// publish a new list. Type names are demangled only for error texts; a name that cannot be
// demangled is shown raw.
std::string Demangle(const char* mangled) {
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && plain) ? plain : mangled;
    std::free(plain);
    return name;
}

}  // namespace

// The table is built on first use, and the language makes that construction thread-safe, so
// listeners may register even during static initialisation.
EventCenter::Table& EventCenter::SharedTable() {
    static Table table;
    return table;
}

// Joins the readable type names with commas: one int argument gives "CallBack<int>", no arguments
// "CallBack<>".
std::string EventCenter::ReadableSignature(std::initializer_list<const std::type_info*> argumentTypes) {
    std::string name = "CallBack<";
    bool first = true;
    for (const std::type_info* type : argumentTypes) {
        if (!first) name += ", ";
        name += Demangle(type->name());
        first = false;
    }
    return name + ">";
}

bool EventCenter::ContainsKey(std::string_view key) {
    Table& table = SharedTable();
    std::lock_guard lock(table.lock);
    return table.entries.find(key) != table.entries.end();
}

void EventCenter::RemoveListener(std::string_view key) {
    Table& table = SharedTable();
    std::lock_guard lock(table.lock);
    // Erasing drops only the table's share of the list; a broadcast that already took its own
    // share finishes its walk.
    if (auto it = table.entries.find(key); it != table.entries.end()) table.entries.erase(it);
}

void EventCenter::Clear() {
    Table& table = SharedTable();
    std::lock_guard lock(table.lock);
    table.entries.clear();
}

EventCenter::Entry& EventCenter::OnListenerAdding(Table& table, std::string_view key,
                                                  const Signature& signature) {
    auto it = table.entries.find(key);
    if (it == table.entries.end()) it = table.entries.emplace(std::string(key), Entry{}).first;
    const Entry& entry = it->second;
    // A fresh entry has count 0 and a null signature type, so the count must be tested before the
    // type is dereferenced.
    if (entry.count > 0 && *entry.signature.type != *signature.type) {
        throw Exception(engine::FormatText(
            "尝试为事件{0}添加不同类型的委托，当前事件所对应的委托是{1}，要添加的委托类型为{2}", key,
            entry.signature.name(), signature.name()));
    }
    return it->second;
}

// An unknown name yields null, which makes the removal a no-op; a known name with another
// signature throws and leaves its listeners as they were.
EventCenter::Entry* EventCenter::OnListenerRemoving(Table& table, std::string_view key,
                                                    const Signature& signature) {
    const auto it = table.entries.find(key);
    if (it == table.entries.end()) return nullptr;
    Entry& entry = it->second;
    if (entry.count == 0) throw Exception(engine::FormatText("移除监听错误：事件{0}没有对应的委托", key));
    if (*entry.signature.type != *signature.type) {
        throw Exception(engine::FormatText(
            "移除监听错误：尝试为事件{0}移除不同类型的委托，当前委托类型为{1}，要移除的委托类型为{2}", key,
            entry.signature.name(), signature.name()));
    }
    return &entry;
}

void EventCenter::OnListenerRemoved(Table& table, std::string_view key) {
    const auto it = table.entries.find(key);
    // Dropping the emptied entry also frees the name for listeners of a different signature.
    if (it != table.entries.end() && it->second.count == 0) table.entries.erase(it);
}

void EventCenter::ThrowBroadcastError(std::string_view key) {
    throw Exception(engine::FormatText("广播事件错误：事件{0}对应委托具有不同的类型", key));
}
