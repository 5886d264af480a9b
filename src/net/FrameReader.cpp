// Frame cutting of the receive buffer.
#include "net/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

FrameReader::FrameReader(EFrameDirection direction, size_t capacity, size_t initial)
    : m_Direction(direction),
      m_Capacity(std::max(capacity, ServerFrame::HeaderSize(direction) + 1)),
      m_Initial(initial == 0 ? m_Capacity : std::min(initial, m_Capacity)),
      m_ReceiveBuffer(m_Initial) {}

std::span<uint8_t> FrameReader::FreeSpace() {
    if (m_ReceiveLen == 0 && m_ReceiveBuffer.size() > m_Initial) {
        m_ReceiveBuffer.resize(m_Initial);
        m_ReceiveBuffer.shrink_to_fit();
    }
    if (m_Start > 0) {
        // Once per receive at most, and only the bytes still held.
        std::memmove(m_ReceiveBuffer.data(), m_ReceiveBuffer.data() + m_Start, m_ReceiveLen);
        m_Start = 0;
    }
    if (m_ReceiveLen == m_ReceiveBuffer.size() && m_ReceiveBuffer.size() < m_Capacity) {
        m_ReceiveBuffer.resize(std::min(m_Capacity, m_ReceiveBuffer.size() * 2));
    }
    return {m_ReceiveBuffer.data() + m_ReceiveLen, m_ReceiveBuffer.size() - m_ReceiveLen};
}

void FrameReader::Commit(size_t count) {
    m_ReceiveLen += std::min(count, m_ReceiveBuffer.size() - m_Start - m_ReceiveLen);
}

size_t FrameReader::Append(std::span<const uint8_t> bytes) {
    size_t taken = 0;
    while (taken < bytes.size()) {
        const auto free = FreeSpace();
        const size_t n = std::min(bytes.size() - taken, free.size());
        if (n == 0) break;
        std::memcpy(free.data(), bytes.data() + taken, n);
        m_ReceiveLen += n;
        taken += n;
    }
    return taken;
}

std::optional<std::string> FrameReader::Next(int64_t nowSeconds) {
    const size_t headerSize = ServerFrame::HeaderSize(m_Direction);
    const std::string_view mark =
        m_Direction == EFrameDirection::Outbound ? ServerFrame::outboundMark : ServerFrame::inboundMark;
    // Each round either returns or drops at least the first byte, so a pass is linear in the buffer.
    for (;;) {
        // A frame with an empty payload waits for the byte after it, as the servers expect.
        if (m_ReceiveLen < headerSize + 1) return std::nullopt;
        const std::string_view view(reinterpret_cast<const char*>(m_ReceiveBuffer.data() + m_Start),
                                    m_ReceiveLen);
        const auto length =
            view.substr(0, mark.size()) == mark ? ServerFrame::ParseLength(m_Direction, view) : std::nullopt;
        if (!length) {
            // No header, or a length that is unparsable or larger than a frame may be: garbage.
            Resync();
            continue;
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
            Drop(m_ReceiveLen);
        }
        return std::nullopt;
    }
}

void FrameReader::Resync() {
    m_ClearBufferTimer.reset();
    const std::string_view view(reinterpret_cast<const char*>(m_ReceiveBuffer.data() + m_Start),
                                m_ReceiveLen);
    const size_t at = view.find(ServerFrame::syncMark, 1);
    if (at != std::string_view::npos) {
        Drop(at);
    } else {
        // The tail may be the start of a header that is still arriving.
        Drop(m_ReceiveLen - std::min(m_ReceiveLen, ServerFrame::syncMark.size()));
    }
}

void FrameReader::Drop(size_t count) {
    count = std::min(count, m_ReceiveLen);
    m_Start += count;
    m_ReceiveLen -= count;
    if (m_ReceiveLen == 0) m_Start = 0;
}
