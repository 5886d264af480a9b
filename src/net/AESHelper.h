// AES-128 (ECB, PKCS7) of the server frames, over a table of key texts. The keys are settings
// (data/BuildSettings.json, "serverKey" is key number 0), never literals in code, and never logged.
// The shared static key and ECB give no real secrecy; the servers rely on exactly this scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class AESHelper {
public:
    // A key text is 16 characters; its UTF-8 bytes are the AES-128 key.
    static constexpr size_t keyLength = 16;

    // Reads "serverKey" from the build settings into key number 0. A missing key or one that is
    // not 16 bytes is logged (without its value) and leaves key 0 unset, so nothing can be sent.
    static bool LoadKeys();
    static void SetKey(int keyIdx, std::string key);
    // The key text, or nullopt when that number holds no valid key.
    static std::optional<std::string> Key(int keyIdx);
    static bool IsValidKey(std::string_view key) { return key.size() == keyLength; }
    static void ClearKeys();

    // Base64 of the encryption of the UTF-8 bytes of str; nullopt for an empty str. Failures are
    // logged and give nullopt.
    static std::optional<std::string> AesEncrypt(int keyIdx, std::string_view str);
    static std::optional<std::string> AesEncrypt(int keyIdx, std::span<const uint8_t> toEncryptArray);
    // Base64-decodes str, decrypts it, returns the text; nullopt for an empty str, "" on any failure.
    static std::optional<std::string> AesDecrypt(int keyIdx, std::string_view str);
    // bytes are the text of a Base64 string: decoded and decrypted; nullopt on any failure.
    static std::optional<std::vector<uint8_t>> AesDecrypt(int keyIdx, std::span<const uint8_t> bytes);

    // The raw cipher under a key text, no Base64 (the frame codec passes its key in). A fresh
    // cipher context per call, so any thread may call. nullopt on failure; nothing is logged.
    static std::optional<std::vector<uint8_t>> Encrypt(std::string_view key, std::span<const uint8_t> plain);
    static std::optional<std::vector<uint8_t>> Decrypt(std::string_view key, std::span<const uint8_t> cipher);
};
