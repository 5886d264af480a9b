// The program's side of the platform bridge: the calls it makes (browser, USB MIDI, storage,
// update, hardware id), a few facts about the system, and the routing of messages that the
// platform sends to named receivers.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

class IPlatformBridge;

class PlatformInterface {
public:
    // Handed the message's text, on the main thread.
    using MessageHandler = std::function<void(const std::string& text)>;
    using MessageMethods = std::map<std::string, MessageHandler, std::less<>>;

    // Uses the bridge from now on; nullptr puts the desktop bridge back. The bridge must outlive
    // its installation.
    static void Install(IPlatformBridge* bridge);
    static IPlatformBridge& Bridge();

    static void AndroidAppUpdate(const std::string& json);
    static void OpenBrowser(const std::string& url);
    static void OpenUsbMidi();
    static void tryGetStoragePermission();
    // Reads the storage root from the platform and chooses it when its song root exists.
    static void CheckExternalStorage();
    // "ANDROID_" + hardware address without ':' + "_" + the device's unique identifier.
    static std::string GetMacFromHardware();
    static bool IsChineseSystem();
    static bool IsIPhoneX() { return false; }
    static void URLRequest(const std::string& /*url*/) {}
    static bool IsDeviceSilenced() { return false; }

    // The storage root of the device itself, with a trailing '/'.
    static std::string internalStorage();
    static inline std::atomic<bool> useExternalStorage{false};
    // Written once by the start-up task on the main thread.
    static inline std::string externalStorage;

    // Platform messages: receivers are named objects with named methods; registered and
    // unregistered on the main thread.
    static void RegisterReceiver(const std::string& objectName, MessageMethods methods);
    static void UnregisterReceiver(const std::string& objectName);
    // Callable from any thread; delivered on the main thread in the next frame. A message for an
    // unknown receiver or method is logged and dropped.
    static void DeliverMessage(const std::string& objectName, const std::string& method,
                               const std::string& text);

    // Back to the start state: desktop bridge, no receivers, no external storage (tests).
    static void Reset();

private:
    static void Dispatch(const std::string& objectName, const std::string& method, const std::string& text);
};
