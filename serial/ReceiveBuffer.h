#pragma once

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// 10001 bytes of which at most 10000 are counted; the last byte is never written and stays 0.
inline constexpr std::size_t ReceiveBufferSize = 10001;
inline constexpr std::uint32_t ReceiveCapacity = 10000;

// The receive buffer shared by the receive thread (append) and the command transaction (clear,
// read). A reply always starts at index 0, counted from the clear before its frame was written.
class ReceiveBuffer
{
public:
    // Zeroes every byte and the count, so no byte from before the clear is ever counted.
    void clear();
    // Stores a chunk after the counted bytes. When it would pass the capacity, the count restarts at
    // 0 first, so the chunk becomes the start of a fresh buffer; the older bytes stay but are no
    // longer counted. Returns true in that case.
    bool append(const std::uint8_t* bytes, std::uint32_t count);

    // Published after the bytes it covers: a reader that sees a count also sees those bytes.
    std::uint32_t receivedCount() const { return count_.load(std::memory_order_acquire); }
    // The counted bytes, copied under the lock.
    QByteArray reply() const;
    // All 10001 bytes, counted or not.
    QByteArray snapshot() const;

private:
    mutable std::mutex mutex;
    std::array<std::uint8_t, ReceiveBufferSize> storage{};
    std::atomic<std::uint32_t> count_{0};
};
