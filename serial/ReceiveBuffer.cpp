#include "ReceiveBuffer.h"

#include <algorithm>

void ReceiveBuffer::Clear()
{
    std::lock_guard lock(Lock);
    RxBuffer.fill(0);
    Count.store(0, std::memory_order_release);
}

bool ReceiveBuffer::Append(const std::uint8_t* bytes, std::uint32_t count)
{
    count = std::min(count, RxCapacity);
    std::lock_guard lock(Lock);
    std::uint32_t start = Count.load(std::memory_order_relaxed);
    const bool overflow = start + count > RxCapacity;
    if (overflow)
        start = 0;
    std::copy_n(bytes, count, RxBuffer.begin() + start);
    Count.store(start + count, std::memory_order_release);
    return overflow;
}

QByteArray ReceiveBuffer::Reply() const
{
    std::lock_guard lock(Lock);
    return QByteArray(reinterpret_cast<const char*>(RxBuffer.data()),
                      static_cast<qsizetype>(Count.load(std::memory_order_relaxed)));
}

QByteArray ReceiveBuffer::Snapshot() const
{
    std::lock_guard lock(Lock);
    return QByteArray(reinterpret_cast<const char*>(RxBuffer.data()),
                      static_cast<qsizetype>(RxBuffer.size()));
}
