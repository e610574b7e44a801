/*
 * Gathers received chunks under one mutex that the clear and both copying reads also take; the
 * count alone is readable without it.
 */
#include "ReceiveBuffer.h"

#include <algorithm>

void ReceiveBuffer::clear()
{
    std::lock_guard lock(mutex);
    storage.fill(0);
    count_.store(0, std::memory_order_release);
}

bool ReceiveBuffer::append(const std::uint8_t* bytes, std::uint32_t count)
{
    // Cuts an oversized chunk to its first 10000 bytes, so the copy stays inside storage.
    count = std::min(count, ReceiveCapacity);
    std::lock_guard lock(mutex);
    std::uint32_t start = count_.load(std::memory_order_relaxed);
    // With 9990 counted, 10 bytes still fit; 11 restart at 0, leaving a count of 11.
    const bool overflow = start + count > ReceiveCapacity;
    if (overflow)
        start = 0;
    std::copy_n(bytes, count, storage.begin() + start);
    count_.store(start + count, std::memory_order_release);
    return overflow;
}

QByteArray ReceiveBuffer::reply() const
{
    std::lock_guard lock(mutex);
    return QByteArray(reinterpret_cast<const char*>(storage.data()),
                      static_cast<qsizetype>(count_.load(std::memory_order_relaxed)));
}

QByteArray ReceiveBuffer::snapshot() const
{
    std::lock_guard lock(mutex);
    return QByteArray(reinterpret_cast<const char*>(storage.data()), static_cast<qsizetype>(storage.size()));
}
