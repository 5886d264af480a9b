// Frame cutting of the receive buffer.
#include "net/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

FrameReader::FrameReader(EFrameDirection direction, size_t capacity)
    : m_Direction(direction), m_ReceiveBuffer(std::max(capacity, ServerFrame::HeaderSize(direction) + 1)) {}

std::span<uint8_t> FrameReader::FreeSpace() {
    return {m_ReceiveBuffer.data() + m_ReceiveLen, m_ReceiveBuffer.size() - m_ReceiveLen};
}

void FrameReader::Commit(size_t count) {
    m_ReceiveLen += std::min(count, m_ReceiveBuffer.size() - m_ReceiveLen);
}

size_t FrameReader::Append(std::span<const uint8_t> bytes) {
    const auto free = FreeSpace();
    const size_t n = std::min(bytes.size(), free.size());
    if (n > 0) std::memcpy(free.data(), bytes.data(), n);
    m_ReceiveLen += n;
    return n;
}

std::optional<std::string> FrameReader::Next(int64_t nowSeconds) {
    const size_t headerSize = ServerFrame::HeaderSize(m_Direction);
    // A frame with an empty payload waits for the byte after it, as the servers expect.
    if (m_ReceiveLen < headerSize + 1) return std::nullopt;
    const std::string_view view(reinterpret_cast<const char*>(m_ReceiveBuffer.data()), m_ReceiveLen);
    const std::string_view mark =
        m_Direction == EFrameDirection::Outbound ? ServerFrame::outboundMark : ServerFrame::inboundMark;
    if (view.substr(0, mark.size()) != mark) {
        Resync();
        return std::nullopt;
    }
    const auto length = ServerFrame::ParseLength(m_Direction, view);
    if (!length) {
        // Unparsable or larger than the buffer can ever hold: garbage, look for the next header.
        Resync();
        return std::nullopt;
    }
    if (m_ReceiveLen - headerSize >= *length) {
        std::string payload(view.substr(headerSize, *length));
        m_ClearBufferTimer.reset();
        Drop(headerSize + *length);
        return payload;
    }
    if (!m_ClearBufferTimer) {
        m_ClearBufferTimer = nowSeconds;
    } else if (nowSeconds - *m_ClearBufferTimer > stallSeconds) {
        m_ClearBufferTimer.reset();
        m_ReceiveLen = 0;
    }
    return std::nullopt;
}

void FrameReader::Resync() {
    m_ClearBufferTimer.reset();
    const std::string_view view(reinterpret_cast<const char*>(m_ReceiveBuffer.data()), m_ReceiveLen);
    const size_t at = view.find(ServerFrame::syncMark, 1);
    if (at != std::string_view::npos) {
        Drop(at);
    } else if (m_ReceiveLen > ServerFrame::syncMark.size()) {
        // The tail may be the start of a header that is still arriving.
        Drop(m_ReceiveLen - ServerFrame::syncMark.size());
    }
}

void FrameReader::Drop(size_t count) {
    count = std::min(count, m_ReceiveLen);
    std::memmove(m_ReceiveBuffer.data(), m_ReceiveBuffer.data() + count, m_ReceiveLen - count);
    m_ReceiveLen -= count;
}
