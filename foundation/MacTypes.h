// The plain types every record of the application is written in.
#pragma once

#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <cstdint>

using OSType = FourCC;
using ResType = FourCC;
using Boolean = uint8_t;
using UInt8 = uint8_t;
using SInt8 = int8_t;
using UInt16 = uint16_t;
using SInt16 = int16_t;
using UInt32 = uint32_t;
using SInt32 = int32_t;
using UInt64 = uint64_t;
using SInt64 = int64_t;
using Float32 = float;
using Float64 = double;
using MenuCommand = FourCC;

// Length-prefixed strings: one length byte, then at most 255 characters.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;

#pragma pack(push, 2)
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
#pragma pack(pop)
static_assert(sizeof(RGBColor) == 6);
