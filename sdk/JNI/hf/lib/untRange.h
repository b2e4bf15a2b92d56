// Range checks of a caller's value, shared by the link, the frame codec and
// every family.
#ifndef UNTRANGE_H
#define UNTRANGE_H

enum {
    READER_ADDRESS_BITS = 16, // a frame carries the reader address in two bytes
    SETTING_BYTE_BITS = 8,    // a level, mode or index sent as one byte
};

// Checks of a caller's value before it goes into a frame. Every family calls
// these instead of casting, so an out-of-range value is refused (nothing is
// sent) rather than cut to the bits the wire carries and landing on another
// block, page or file.
//
// True when `value` fits an unsigned field of `bits` bits (1 to 32).
inline bool FitsWire(long long value, int bits)
{
    return value >= 0 && value <= ((1LL << bits) - 1);
}

// True when `count` items from `start` lie within [0, limit): neither is
// negative and the last item is below `limit` (count 0 fits when start <= limit).
inline bool SpanFits(long long start, long long count, long long limit)
{
    return start >= 0 && count >= 0 && start <= limit && count <= limit - start;
}

// True when a byte position or byte count names whole 16-bit words. Memory
// addressed in words would take an odd byte as the word below it, reaching
// a byte the caller never named and leaving out one it did.
inline bool WholeWords(long long bytes)
{
    return bytes % 2 == 0;
}

// True when a write carries data: a count of 1 to `max` items. A write of
// nothing would answer success with nothing written.
inline bool WriteCountFits(long long count, long long max)
{
    return count > 0 && count <= max;
}

#endif
