// The plug-in side of the plug-in interface.
#include "Plugins/PluginInterface/PluginInterface.h"

#include "toolbox/Bundle.h"
#include "toolbox/System.h"

#include <cstring>
#include <string>

namespace {

// Gives the plug-in its calls into the application and a few wrappers over the toolbox.
// RegisterTicker, UnRegisterTicker and GetFocusSymbol fetch their target through Bound, which
// looks it up by name in the main program and keeps a found pointer in one of these statics. The
// control helpers find their control through GetControlBySigAndID, and the text helpers work in
// the caller's own buffer.
RegisterTickerPtr sRegisterTicker = nullptr;
UnRegisterTickerPtr sUnRegisterTicker = nullptr;
GetFocusSymbolPtr sGetFocusSymbol = nullptr;
int sLookups = 0;

template <class Proc>
Proc Bound(Proc& kept, const char* name)
{
    // A failed lookup leaves kept null, so the next call tries again and is counted again; after a
    // success no further lookup is made.
    if (!kept)
        kept = reinterpret_cast<Proc>(LoadFunctionFromMainBundle(name));
    return kept;
}

}  // namespace

void* LoadFunctionFromMainBundle(const char* functionName)
{
    ++sLookups;
    return functionName ? toolbox::GetMainProgramFunctionPointerForName(functionName) : nullptr;
}

int MainBundleLookupCount()
{
    return sLookups;
}

extern "C" void* RegisterTicker(PluginModulePtr moduleP, char* symbol, short updateFrequency, OSType tickType,
                                uint32_t startTime, uint32_t endTime, Boolean* isNew)
{
    RegisterTickerPtr func = Bound(sRegisterTicker, "RegisterTicker");
    if (!func)
        return nullptr;
    // The two nulls fill the login and password parameters, which the plug-in's own signature
    // doesn't have.
    return func(reinterpret_cast<ModuleRec*>(moduleP), symbol, updateFrequency, tickType, startTime, endTime,
                nullptr, nullptr, isNew);
}

extern "C" OSErr UnRegisterTicker(char* symbol, PluginModulePtr moduleP)
{
    UnRegisterTickerPtr func = Bound(sUnRegisterTicker, "UnRegisterTicker");
    return func ? func(symbol, reinterpret_cast<ModuleRec*>(moduleP)) : OSErr(-1);
}

extern "C" char* GetFocusSymbol(char* symbol)
{
    if (!symbol)
        return symbol;
    // Emptied before the lookup, so the caller reads an empty string when the function isn't
    // found.
    symbol[0] = 0;
    GetFocusSymbolPtr func = Bound(sGetFocusSymbol, "GetFocusSymbol");
    return func ? func(nullptr, symbol) : symbol;
}

char* UpperCaseString(char* s)
{
    if (!s)
        return s;
    for (char* c = s; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    return s;
}

OSStatus GetControlBySigAndID(toolbox::WindowRef window, OSType signature, int32_t id, toolbox::ControlRef* control)
{
    return toolbox::GetControlByID(window, toolbox::ControlID{signature, id}, control);
}

char* GetControlCString(toolbox::WindowRef window, OSType signature, int32_t id, char* cString)
{
    if (!cString)
        return cString;
    cString[0] = 0;
    toolbox::ControlRef control = nullptr;
    if (GetControlBySigAndID(window, signature, id, &control) != noErr)
        return cString;
    const std::string text = toolbox::GetControlText(control);
    // A text of 5000 bytes gives n = 4095, and the NUL lands on index 4095, the last byte of a
    // 4096-byte buffer.
    const size_t n = std::min(text.size(), size_t(4095));
    std::memcpy(cString, text.data(), n);
    cString[n] = 0;
    return cString;
}

void SetControlCString(toolbox::WindowRef window, OSType signature, int32_t id, const char* cString)
{
    toolbox::ControlRef control = nullptr;
    if (GetControlBySigAndID(window, signature, id, &control) != noErr)
        return;
    toolbox::SetControlText(control, cString ? cString : "");
    toolbox::DrawControlNow(control);
}

void SendCommandProcessEventToTarget(toolbox::EventTarget* target, uint32_t commandID)
{
    if (!target)
        return;
    toolbox::Event event = toolbox::MakeCommandEvent(commandID, toolbox::kEventAttributeNone);
    toolbox::SendEventToEventTarget(event, target);
}

void SendWindowCloseEvent(toolbox::WindowRef window)
{
    if (!toolbox::IsValidWindowRef(window))
        return;
    toolbox::SendWindowCloseRequest(window);
}

char* P2C(StringPtr s)
{
    if (!s)
        return nullptr;
    const size_t length = s[0];
    std::memmove(s, s + 1, length);
    s[length] = 0;
    return reinterpret_cast<char*>(s);
}

StringPtr C2P(char* s)
{
    if (!s)
        return nullptr;
    const size_t length = std::strlen(s);
    std::memmove(s + 1, s, length);
    s[0] = char(length % 256);
    return reinterpret_cast<StringPtr>(s);
}

void MakeMeTheFrontProcess()
{
    toolbox::BringApplicationToFront();
}

Boolean AmITheFrontProcess()
{
    return toolbox::IsApplicationInFront() ? 1 : 0;
}
