// Fuzz target of the script language: arbitrary bytes as the text of a
// script. What compiles must pass the block check and is run twice (the
// variables kept between runs) with a small instruction budget; what fails
// must report a bounded message and an offset inside the text.
#include "script/RTLModule.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptLinker.h"
#include "script/ScriptMachine.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

OSStatus Add(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = a[0].number + a[1].number;
    return noErr;
}

// Cat(...): its arguments as text, as a string built-in writes them.
OSStatus Cat(VarValue* a, VarValue* r, const DMValueType* types, int32_t n, const char*, RTLModuleStruct*)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        switch (types[i]) {
        case kNumericValue: out += std::to_string(a[i].number); break;
        case kBooleanValue: out += a[i].truth ? "true" : "false"; break;
        case kStringValue: out += a[i].text; break;
        case kNumericValuePointer: out += std::to_string(*static_cast<double*>(a[i].address)); break;
        case kBooleanValuePointer: out += *static_cast<int32_t*>(a[i].address) ? "T" : "F"; break;
        case kStringValuePointer: out += static_cast<char*>(a[i].address); break;
        }
    }
    std::strncpy(r->text, out.c_str(), kDMMaxStringLength);
    r->text[kDMMaxStringLength] = '\0';
    return noErr;
}

OSStatus Flag(VarValue*, VarValue* r, const DMValueType*, int32_t n, const char*, RTLModuleStruct*)
{
    r->truth = n % 2;
    return noErr;
}

// Set(&x, v): writes through the address.
OSStatus Set(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    *static_cast<double*>(a[0].address) = a[1].number;
    r->number = a[1].number;
    return noErr;
}

// Up(&s): the text in upper case, in place, as field words are.
OSStatus Up(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    for (char* c = static_cast<char*>(a[0].address); *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
    r->number = 0;
    return noErr;
}

// Stop(v): ends the run when v is positive.
OSStatus Stop(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = 0;
    return a[0].number > 0 ? 7 : noErr;
}

bool RegisterBuiltins()
{
    const DMValueType nn[] = {kNumericValue, kNumericValue};
    const DMValueType set[] = {kNumericValuePointer, kNumericValue};
    const DMValueType up[] = {kStringValuePointer};
    dcallback("Add", Add, kNumericFunction, nn, 2, kDeclaredArgumentsOnly);
    dcallback("Cat", Cat, kStringFunction, nullptr, 0, kExtraArgumentsAllowed);
    dcallback("Flag", Flag, kBooleanFunction, nullptr, 0, kExtraArgumentsAllowed);
    dcallback("Set", Set, kNumericFunction, set, 2, kDeclaredArgumentsOnly);
    dcallback("Up", Up, kNumericFunction, up, 1, kDeclaredArgumentsOnly);
    dcallback("Stop", Stop, kNumericFunction, nn, 1, kDeclaredArgumentsOnly);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = RegisterBuiltins();
    (void)registered;
    // The text ends at its first NUL, as a C string does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    unsigned char* code = nullptr;
    int32_t length = 0, offset = -1;
    char error[kDMErrorTextSize];
    std::memset(error, 'x', sizeof error);
    if (dcompiler(text.c_str(), &code, &length, error, &offset) != 0) {
        if (code || offset < 0 || size_t(offset) > std::strlen(text.c_str()) ||
            !std::memchr(error, '\0', sizeof error))
            std::abort();
        return 0;
    }
    if (!code || !VerifyCodeBlock(code, length))
        std::abort();
    RTLModuleStruct context{};
    context.code = code;
    context.codeLength = length;
    dmachine(code, &context, 20000);
    dmachine(code, &context, 20000);
    std::free(code);
    return 0;
}
