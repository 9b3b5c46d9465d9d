// Big-endian reading and writing, field by field: every record the
// application stores in a file goes through these, never through a copy of
// a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes {

inline uint16_t GetU16(const unsigned char* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t GetU32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutU16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutU32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline float GetF32(const unsigned char* p)
{
    const uint32_t bits = GetU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void PutF32(unsigned char* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(p, bits);
}

// A cursor over a byte block that reads big-endian fields in order. Reading
// past the end yields zeros and marks the reader short, so a record shorter
// than its layout keeps zeros beyond its end.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : fData(data), fSize(size) {}
    explicit Reader(const std::vector<unsigned char>& v) : Reader(v.data(), v.size()) {}

    uint8_t u8() { return take(1) ? fData[fPos - 1] : 0; }
    uint16_t u16() { return take(2) ? GetU16(fData + fPos - 2) : 0; }
    uint32_t u32() { return take(4) ? GetU32(fData + fPos - 4) : 0; }
    int16_t s16() { return int16_t(u16()); }
    int32_t s32() { return int32_t(u32()); }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Copies n bytes (zeros past the end).
    void raw(void* out, size_t n)
    {
        auto* o = static_cast<unsigned char*>(out);
        for (size_t i = 0; i < n; ++i)
            o[i] = u8();
    }
    void skip(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            u8();
    }
    size_t position() const { return fPos; }
    bool isShort() const { return fShort; }

private:
    bool take(size_t n)
    {
        if (fPos + n > fSize) {
            fPos += n;
            fShort = true;
            return false;
        }
        fPos += n;
        return true;
    }
    const unsigned char* fData;
    size_t fSize;
    size_t fPos = 0;
    bool fShort = false;
};

// Appends big-endian fields to a byte vector.
class Writer {
public:
    void u8(uint8_t v) { fBytes.push_back(v); }
    void u16(uint16_t v)
    {
        fBytes.push_back(uint8_t(v >> 8));
        fBytes.push_back(uint8_t(v));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    void s16(int16_t v) { u16(uint16_t(v)); }
    void s32(int32_t v) { u32(uint32_t(v)); }
    void f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void raw(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        fBytes.insert(fBytes.end(), p, p + n);
    }
    void zeros(size_t n) { fBytes.insert(fBytes.end(), n, 0); }
    size_t size() const { return fBytes.size(); }
    const std::vector<unsigned char>& bytes() const { return fBytes; }
    std::vector<unsigned char> take() { return std::move(fBytes); }

private:
    std::vector<unsigned char> fBytes;
};

}  // namespace bytes
