// AES-128-ECB-PKCS7 on OpenSSL's EVP interface, and the key table.
#include "net/AESHelper.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "net/Base64.h"

namespace {

// Keeps key texts by number behind one mutex and runs AES-128-ECB over byte spans. The keyed
// AesEncrypt and AesDecrypt copy a key out of the table through Key, then wrap Encrypt and Decrypt
// in Base64: encrypted then encoded one way, decoded then decrypted the other. Both raw calls meet
// in Run, which takes its key as an argument and leaves the table alone. LoadKeys or SetKey must
// have stored a valid key before the keyed calls can succeed.
struct KeyTable {
    std::mutex lock;
    std::vector<std::string> keys;
};

// Built on first use, which C++ makes thread-safe, so code running during static initialization
// can use it too.
KeyTable& Keys() {
    static KeyTable table;
    return table;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<std::vector<uint8_t>> Run(bool encrypt, std::string_view key, std::span<const uint8_t> in) {
    if (!AESHelper::IsValidKey(key)) return std::nullopt;
    // Encryption adds at most one block; EVP takes int lengths.
    if (in.size() > static_cast<size_t>(INT32_MAX) - 32) return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // PKCS7 adds 1 to 16 bytes, so the spare block is enough: 20 plain bytes get a 36-byte buffer,
    // Update writes 16, Final another 16, and the resize trims to 32.
    std::vector<uint8_t> out(in.size() + 16);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1) {
        return std::nullopt;
    }
    // When decrypting, this step checks the padding and fails if it is malformed, as a wrong key
    // usually makes it.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(n) + static_cast<size_t>(tail));
    return out;
}

// A view without a copy: the text must outlive the span.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool AESHelper::LoadKeys() {
    auto* rt = engine::Runtime::TryCurrent();
    const auto text = rt ? rt->Data().ReadFile("BuildSettings.json") : std::nullopt;
    std::string key;
    if (text) {
        // With exceptions off, malformed JSON gives a discarded value that is no object, so the
        // key stays empty and is refused below.
        const auto j = nlohmann::json::parse(*text, nullptr, false);
        if (j.is_object() && j.contains("serverKey") && j["serverKey"].is_string()) {
            key = j["serverKey"].get<std::string>();
        }
    }
    if (!IsValidKey(key)) {
        // Overwrites a key from an earlier load, so Key(0) gives nullopt instead of the old text.
        SetKey(0, {});
        engine::Log::Error(
            "BuildSettings.json holds no valid \"serverKey\" (16 characters): the server connections stay "
            "off");
        return false;
    }
    SetKey(0, std::move(key));
    return true;
}

void AESHelper::SetKey(int keyIdx, std::string key) {
    if (keyIdx < 0) return;
    auto& t = Keys();
    std::lock_guard lock(t.lock);
    // Setting key 2 in an empty table makes three entries; 0 and 1 stay empty, which Key reports
    // as unset.
    if (t.keys.size() <= static_cast<size_t>(keyIdx)) t.keys.resize(static_cast<size_t>(keyIdx) + 1);
    t.keys[static_cast<size_t>(keyIdx)] = std::move(key);
}

std::optional<std::string> AESHelper::Key(int keyIdx) {
    auto& t = Keys();
    std::lock_guard lock(t.lock);
    if (keyIdx < 0 || static_cast<size_t>(keyIdx) >= t.keys.size()) return std::nullopt;
    const auto& key = t.keys[static_cast<size_t>(keyIdx)];
    if (!IsValidKey(key)) return std::nullopt;
    // Copied while the lock is held, so a later SetKey or ClearKeys cannot change the caller's
    // text.
    return key;
}

void AESHelper::ClearKeys() {
    auto& t = Keys();
    std::lock_guard lock(t.lock);
    t.keys.clear();
}

std::optional<std::string> AESHelper::AesEncrypt(int keyIdx, std::string_view str) {
    if (str.empty()) return std::nullopt;
    return AesEncrypt(keyIdx, Bytes(str));
}

std::optional<std::string> AESHelper::AesEncrypt(int keyIdx, std::span<const uint8_t> toEncryptArray) {
    const auto key = Key(keyIdx);
    if (!key) {
        engine::Log::Error("AesEncrypt error : key " + std::to_string(keyIdx) + " is not set");
        return std::nullopt;
    }
    const auto cipher = Encrypt(*key, toEncryptArray);
    if (!cipher) {
        engine::Log::Error("AesEncrypt error : the cipher failed");
        return std::nullopt;
    }
    return net::Base64Encode(*cipher);
}

std::optional<std::string> AESHelper::AesDecrypt(int keyIdx, std::string_view str) {
    if (str.empty()) return std::nullopt;
    const auto plain = AesDecrypt(keyIdx, Bytes(str));
    if (!plain) return std::string();
    return std::string(plain->begin(), plain->end());
}

std::optional<std::vector<uint8_t>> AESHelper::AesDecrypt(int keyIdx, std::span<const uint8_t> bytes) {
    const auto key = Key(keyIdx);
    if (!key) return std::nullopt;
    const auto cipher =
        net::Base64Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!cipher) return std::nullopt;
    return Decrypt(*key, *cipher);
}

std::optional<std::vector<uint8_t>> AESHelper::Encrypt(std::string_view key, std::span<const uint8_t> plain) {
    return Run(true, key, plain);
}

// Even an empty plain text encrypts to one 16-byte block of padding, so empty input is refused
// too.
std::optional<std::vector<uint8_t>> AESHelper::Decrypt(std::string_view key,
                                                       std::span<const uint8_t> cipher) {
    // ECB cipher text is whole blocks; anything else cannot be ours.
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    return Run(false, key, cipher);
}
