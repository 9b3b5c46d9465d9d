/*
 * Carries out the built-in functions that scripts call. InitializeRealTimeLanguage passes names,
 * routines, result kinds and declared parameter types to dcallback, then adds functions named
 * after files in the alert-script folder. A routine receives its arguments with a parallel array
 * of their types, fills in the result and returns a status; what it needs of the outside world it
 * reaches through the hooks in gScriptServices. Symbols and named numbers are looked up by walking
 * short lists; for long ones the context owns an index, which is used only while the list or array
 * it was built from is unchanged and which ReleaseRTLLookups frees.
 */
#include "script/RTLBuiltins.h"

#include "engine/Modules.h"
#include "engine/QuoteRequests.h"
#include "foundation/DataFolders.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "script/ScriptCompiler.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The hooks may be unset: the routines test one before calling it, and without it the script gets
// 0 or an empty text.
ScriptServices gScriptServices;
const char kTamselServerKey[] = "TamselServer";

namespace {

bool gRegistered = false;
// Names of the alert-script built-ins: the symbol table keeps the pointers.
std::deque<std::string> gAlertScriptNames;

// Bars are read by the same offsets as full quotes, so BarsAndField refuses fields at or past this
// one.
constexpr size_t kFirstScanOnlyField = offsetof(FullTickRec, averageVolume);

// This test and the two after it check the count first, so a routine can ask about an optional
// argument without knowing whether it was given.
bool IsNumber(const DMValueType* types, int32_t count, int32_t i) { return i < count && types[i] == kNumericValue; }
bool IsText(const DMValueType* types, int32_t count, int32_t i)
{
    return i < count && types[i] == kStringValue;
}
bool IsNumberAddress(const DMValueType* types, int32_t count, int32_t i)
{
    return i < count && types[i] == kNumericValuePointer;
}

// Writes a result back into a script variable. An argument that is missing, of another type or
// null is passed over, so callers store without checks.
void Store(VarValue* arguments, const DMValueType* types, int32_t count, int32_t i, double value)
{
    if (IsNumberAddress(types, count, i) && arguments[i].address)
        *static_cast<double*>(arguments[i].address) = value;
}

// Upper-cases in place and gives the length. The words are ASCII keywords
// that a script names several times a bar: ASCII letters are changed
// directly, the rest as the C library's toupper does.
char Upper(char c)
{
    // toupper is undefined for negative values, which a plain char above 127 may be.
    const auto u = (unsigned char)c;
    if (u >= 'a' && u <= 'z')
        return char(u - 'a' + 'A');
    return u >= 0x80 ? char(std::toupper(u)) : c;
}

void Upper(char* word)
{
    for (; word && *word; ++word)
        *word = Upper(*word);
}

// A missing or non-text argument means a simple average. A text one is upper-cased in the script's
// own buffer on the way.
OSType KindFrom(VarValue* arguments, const DMValueType* types, int32_t count, int32_t i)
{
    return IsText(types, count, i) ? GetMovingAverageType(arguments[i].text) : kTASimpleAverage;
}

// The smoothing factor of an n-bar exponential average: 9 bars give 2 / 10 = 0.2. Converting
// before adding keeps the largest count from wrapping to 0.
double Alpha(UInt32 n) { return 2.0 / (double(n) + 1.0); }

// True when the NUL-terminated name in a record's field is the first
// `length` characters of `wanted`, `length` less than the field's size. A script asks for symbols and
// globals by name several times a bar: a short list is walked, comparing in
// place (mostly stopping at the first byte or two); a long one is indexed.
bool SameName(const char* stored, const char* wanted, size_t length)
{
    // A shorter stored name differs at its NUL and ends the loop there, so nothing past its end is
    // read.
    for (size_t i = 0; i < length; ++i)
        if (stored[i] != wanted[i])
            return false;
    return stored[length] == '\0';
}

// Lists up to this long are walked; a back-test of 500 symbols walked
// hundreds of links and named numbers for every look-up.
constexpr size_t kWalkedListLength = 16;

// Names shorter than Bytes characters (symbols, named numbers) to values,
// each name kept zero-padded in its slot of one array: a look-up hashes a
// few words and mostly reads one slot, where a map of strings hashed the
// text and chased a node per look-up, several times a bar.
template <size_t Bytes, class Value>
class ShortNameTable {
public:
    // The unused bytes are zero, so comparing whole words is the same as comparing names, and
    // equal names hash alike.
    struct Key {
        uint64_t words[Bytes / 8] = {};
        bool operator==(const Key&) const = default;
    };
    // Otherwise the division in Key would round down and leave too few bytes for a name.
    static_assert(Bytes % 8 == 0);

    // False for a name too long to be in the table.
    static bool MakeKey(const char* name, size_t length, Key* key)
    {
        // Keeps at least one zero byte at the end: a 16-byte key takes names of up to 15
        // characters.
        if (length >= Bytes)
            return false;
        *key = Key{};
        std::memcpy(key->words, name, length);
        return true;
    }
    // The key of a NUL-terminated text of at most `longest` characters
    // (fewer than Bytes), copied as it is measured; false for a longer one.
    static bool KeyOfText(const char* text, size_t longest, Key* key, size_t* length)
    {
        *key = Key{};
        // Writing the words through a char pointer is allowed by the aliasing rules, and the bytes
        // end up laid out as MakeKey's memcpy leaves them.
        auto* bytes = reinterpret_cast<char*>(key->words);
        size_t n = 0;
        for (; text[n]; ++n) {
            // Tested before the store, so a text that is too long cannot write past the key. With
            // 15 as the limit, the sixteenth character gives false.
            if (n == longest)
                return false;
            bytes[n] = text[n];
        }
        *length = n;
        return true;
    }

    void clear()
    {
        // Leaves no slots at all, so the next insertion goes through Grow and starts again at 16.
        fSlots.clear();
        fCount = 0;
    }
    // Keeps the value of a name already in the table.
    void try_emplace(const Key& key, Value value)
    {
        // Growing at half full keeps probes short and leaves free slots for PlaceOf to stop at.
        // With 16 slots the ninth name doubles the table to 32.
        if ((fCount + 1) * 2 > fSlots.size())
            Grow();
        Slot& slot = fSlots[PlaceOf(key)];
        if (slot.used)
            return;
        slot = {key, value, true};
        ++fCount;
    }
    // The pointer goes into the slot array and is void after the next insertion or clear.
    const Value* find(const Key& key) const
    {
        if (fSlots.empty())
            return nullptr;
        const Slot& slot = fSlots[PlaceOf(key)];
        return slot.used ? &slot.value : nullptr;
    }

private:
    struct Slot {
        Key key;
        Value value{};
        bool used = false;
    };
    static size_t Hash(const Key& key)
    {
        // The place comes from the low bits alone, so the shift folds the high bits down after
        // each multiplication; names that differ in late characters then spread too.
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t w : key.words) {
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        return size_t(h);
    }
    // The slot of the key, or the free slot where it belongs.
    size_t PlaceOf(const Key& key) const
    {
        // Masking replaces a remainder because the length is a power of two. The search runs
        // forward and wraps at the end; it needs at least one free slot, or it would not finish
        // for an unknown name.
        const size_t mask = fSlots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask)
            if (!fSlots[i].used || fSlots[i].key == key)
                return i;
    }
    void Grow()
    {
        // Slots cannot be copied across in place: the mask changes with the length, so each used
        // one is placed anew.
        std::vector<Slot> old = std::move(fSlots);
        fSlots.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        for (const Slot& slot : old)
            if (slot.used)
                fSlots[PlaceOf(slot.key)] = slot;
    }

    std::vector<Slot> fSlots;  // a power of two long, at most half used
    size_t fCount = 0;
};

using SymbolTable = ShortNameTable<16, TickerLLRec*>;
using GlobalTable = ShortNameTable<sizeof(ScriptGlobalRec::name), int32_t>;
// A symbol with its NUL must fit a key, or the index would miss names that a walk finds.
static_assert(sizeof(TickerRec::symbol) <= 16);

}  // namespace

// Look-up caches of one script context, derived from its module's subscriptions and its globals
// array. They own neither, and the remembered pointers and counts are compared before use to tell
// whether they still apply.
struct RTLLookupIndex {
    // The live subscriptions by symbol, the first of each in list order, as
    // the list stood with this head.
    const ModuleRec* module = nullptr;
    // Compared with the list's present head; a different one sends the look-up back to walking.
    const TickerLLRec* head = nullptr;
    // Needed because a null head is also the state of an index that was not built.
    bool linksIndexed = false;
    SymbolTable links;
    // The last symbol found: a bar asks for its own symbol several times.
    SymbolTable::Key lastSymbol;
    // Null until a look-up succeeds; lastSymbol means nothing before that.
    TickerLLRec* lastLink = nullptr;
    // The named numbers by name: places in the array as it stood.
    const ScriptGlobalRec* globals = nullptr;
    // No real count is -1, so the first look-up by index builds it.
    int32_t globalCount = -1;
    GlobalTable globalPlaces;
};

// May be called twice, and the context stays usable: the next look-up in a long list makes a new
// index.
void ReleaseRTLLookups(RTLModuleStruct* context)
{
    if (!context)
        return;
    delete context->lookups;
    context->lookups = nullptr;
}

namespace {

RTLLookupIndex& Lookups(RTLModuleStruct* context)
{
    // Made on demand, so a script with short lists allocates none.
    if (!context->lookups)
        context->lookups = new RTLLookupIndex;
    return *context->lookups;
}

// Rebuilds from scratch. The caller must have checked context->module, which is read here without
// a test.
void IndexSubscriptions(RTLModuleStruct* context)
{
    RTLLookupIndex& index = Lookups(context);
    index.module = context->module;
    index.head = context->module->subscriptions;
    index.links.clear();
    // The remembered link may belong to the former list, so it goes with the old entries.
    index.lastLink = nullptr;
    // Names already in the table keep their value, so of two links with the same symbol the
    // earlier one wins, as it does in a walk.
    for (TickerLLRec* link = context->module->subscriptions; link; link = link->next) {
        SymbolTable::Key key;
        if (!link->unlinked && link->ticker &&
            SymbolTable::MakeKey(link->ticker->symbol, strnlen(link->ticker->symbol, sizeof link->ticker->symbol),
                                 &key))
            index.links.try_emplace(key, link);
    }
    index.linksIndexed = true;
}

void IndexGlobals(RTLModuleStruct* context)
{
    RTLLookupIndex& index = Lookups(context);
    index.globals = context->globals;
    index.globalCount = context->globalCount;
    index.globalPlaces.clear();
    // Places are kept rather than pointers, because the array moves when realloc enlarges it.
    for (int32_t i = 0; i < context->globalCount; ++i) {
        const char* name = context->globals[i].name;
        GlobalTable::Key key;
        // A stored name fills at most 31 of its 32 bytes.
        if (GlobalTable::MakeKey(name, strnlen(name, sizeof context->globals[i].name - 1), &key))
            index.globalPlaces.try_emplace(key, i);
    }
}

// The symbol's bars and the field of a word; false when either is missing,
// or the field is one only exchange-scan quotes carry.
bool BarsAndField(RTLModuleStruct* context, VarValue* arguments, int32_t symbolArg, int32_t fieldArg,
                  TickCircularArrayRec** bars, size_t* offset, TAFieldKind* kind)
{
    TickerLLRec* link = GetTickerLLFromSymbol(context, arguments[symbolArg].text);
    if (!link)
        return false;
    // The offset may already be written when this gives false, but the bars are set only on
    // success; callers use neither after a failure.
    if (GetOffsetAndType(arguments[fieldArg].text, offset, kind) != noErr || *offset >= kFirstScanOnlyField)
        return false;
    *bars = &link->ticks;
    return true;
}

OSStatus RTLPrintf(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                   RTLModuleStruct*)
{
    std::string out;
    const char* format = count > 0 ? arguments[0].text : "";
    // Argument 0 is the format, so values start at 1.
    int32_t next = 1;
    for (const char* p = format ? format : ""; *p; ++p) {
        // Just the percent sign is replaced, and the argument's own type decides how: "Up % today"
        // with 3 gives "Up 3.00 today".
        if (*p != '%') {
            out += *p;
            continue;
        }
        // More percent signs than values end the call with status 1 and leave the result
        // unwritten.
        if (next >= count)
            return 1;
        // Cleared for each value. A number with more than 63 characters is cut to fit.
        char piece[64] = "";
        switch (types[next]) {
        case kNumericValue: std::snprintf(piece, sizeof piece, "%.2f", arguments[next].number); break;
        case kBooleanValue: std::snprintf(piece, sizeof piece, "%s", arguments[next].truth ? "true" : "false"); break;
        // Appended directly, since a text may be longer than piece, which stays empty and adds
        // nothing below.
        case kStringValue: out += arguments[next].text ? arguments[next].text : ""; break;
        default: continue;  // an address is not consumed and prints nothing
        }
        out += piece;
        ++next;
    }
    // The cut comes last, so the parts may together exceed a script string while the result does
    // not.
    std::snprintf(result->text, kDMStringSize, "%s", out.substr(0, kDMMaxStringLength).c_str());
    return noErr;
}

OSStatus RTLStopAlert(VarValue* arguments, VarValue* result, const DMValueType*, int32_t count, const char*,
                      RTLModuleStruct*)
{
    if (gScriptServices.displayStopAlert && count > 0)
        gScriptServices.displayStopAlert(arguments[0].text ? arguments[0].text : "");
    result->text[0] = 0;
    return noErr;
}

OSStatus RTLGetSymbol(VarValue*, VarValue* result, const DMValueType*, int32_t, const char*, RTLModuleStruct* context)
{
    // Runs for every bar of a back-test: copied, not formatted.
    static_assert(sizeof context->quote.symbol < size_t(kDMStringSize));
    // The symbol may fill its field without a NUL. The assertion above guarantees room for the one
    // added here.
    const size_t length = strnlen(context->quote.symbol, sizeof context->quote.symbol);
    std::memcpy(result->text, context->quote.symbol, length);
    result->text[length] = 0;
    return noErr;
}

OSStatus RTLGetQuoteData(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                         RTLModuleStruct* context)
{
    result->number = 0;
    size_t offset = 0;
    TAFieldKind kind = kTAFloatField;
    // For this module type the quote being scanned is the only source: the symbol argument is
    // ignored, and the fields refused for bars are allowed.
    if (context->module && context->module->moduleType == kTrawlixModuleType) {
        if (GetOffsetAndType(arguments[1].text, &offset, &kind) != noErr)
            return noErr;
        const char* bytes = reinterpret_cast<const char*>(&context->quote) + offset;
        if (kind == kTAFloatField) {
            float v;
            // Both field kinds are 4 bytes wide. They are copied as their own type and then
            // widened, which a double does without loss for either.
            std::memcpy(&v, bytes, 4);
            result->number = v;
        } else {
            UInt32 v;
            std::memcpy(&v, bytes, 4);
            result->number = v;
        }
        return noErr;
    }
    TickCircularArrayRec* bars = nullptr;
    if (!BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        return noErr;
    // The optional third argument counts bars back from the newest, and its sign is dropped: 3 and
    // -3 name the same bar.
    UInt32 back = IsNumber(types, count, 2) ? ScriptCount(std::fabs(arguments[2].number)) : 0;
    // The bar must lie within what has been stored and within the array; otherwise the script
    // reads 0.
    if (back >= bars->count || bars->size <= 0 || back >= UInt32(bars->size))
        return noErr;
    result->number = TAValueAt(bars, back, offset, kind);
    return noErr;
}

OSStatus RTLSUM(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                RTLModuleStruct* context)
{
    result->number = 0;
    TickCircularArrayRec* bars;
    size_t offset;
    TAFieldKind kind;
    UInt32 n = ScriptCount(arguments[2].number);
    // A count of 0, which also stands for a negative one or NaN, stops before the look-up. The
    // three locals have values only once BarsAndField has given true.
    if (n != 0 && BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        result->number = TASum(bars, n, offset, kind);
    return noErr;
}

OSStatus RTLPercentChange(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count,
                          const char*, RTLModuleStruct* context)
{
    result->number = 0;
    TickerLLRec* link = GetTickerLLFromSymbol(context, arguments[0].text);
    // The negated comparison refuses NaN as well as negative distances; 0 passes.
    if (!link || !(arguments[1].number >= 0))
        return noErr;
    // Price is the default field; a third text argument names another, with the same limit that
    // BarsAndField sets.
    size_t offset = offsetof(FullTickRec, price);
    TAFieldKind kind = kTAFloatField;
    if (IsText(types, count, 2) &&
        (GetOffsetAndType(arguments[2].text, &offset, &kind) != noErr || offset >= kFirstScanOnlyField))
        return noErr;
    result->number = TAPercentChange(&link->ticks, ScriptCount(arguments[1].number), 0, offset, kind);
    return noErr;
}

OSStatus RTLMA(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
               RTLModuleStruct* context)
{
    result->number = 0;
    TickCircularArrayRec* bars;
    size_t offset;
    TAFieldKind kind;
    UInt32 n = ScriptCount(arguments[2].number);
    if (n == 0 || !BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        return noErr;
    // The factor is passed for all kinds of average and follows from n: 19 bars give 0.1.
    result->number = TAMovingAverage(KindFrom(arguments, types, count, 3), bars, n, offset, kind, 0, Alpha(n));
    return noErr;
}

OSStatus RTLBollingerBands(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count,
                           const char*, RTLModuleStruct* context)
{
    result->number = 0;
    TickCircularArrayRec* bars;
    size_t offset;
    TAFieldKind kind;
    UInt32 n = ScriptCount(arguments[2].number);
    if (n == 0 || !BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        return noErr;
    // Two deviations unless numbers follow the two addresses; the last such number counts.
    double factor = 2;
    for (int32_t i = 5; i < count; ++i)
        if (types[i] == kNumericValue)
            factor = arguments[i].number;
    double upper = 0, lower = 0;
    result->number = TAComputeBollingerBands(bars, n, offset, kind, factor, &upper, &lower);
    // The script's order is lower band first, then upper, the reverse of the call above.
    Store(arguments, types, count, 3, lower);
    Store(arguments, types, count, 4, upper);
    return noErr;
}

OSStatus RTLStochastics(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                        RTLModuleStruct* context)
{
    result->number = 0;
    TickerLLRec* link = GetTickerLLFromSymbol(context, arguments[0].text);
    // With an unknown symbol the script's two variables keep their former values and only the
    // result becomes 0.
    if (!link)
        return noErr;
    double raw = 0, k = 0, d = 0;
    // Argument 6 is the optional kind of average; it stands after the two addresses that receive k
    // and d.
    raw = TAComputeStochastics(&link->ticks, KindFrom(arguments, types, count, 6), ScriptCount(arguments[1].number),
                               ScriptCount(arguments[2].number), ScriptCount(arguments[3].number), nullptr, &k, &d);
    Store(arguments, types, count, 4, k);
    Store(arguments, types, count, 5, d);
    result->number = raw;
    return noErr;
}

OSStatus RTLGetHistoricalVolumeAverage(VarValue* arguments, VarValue* result, const DMValueType* types,
                                       int32_t count, const char*, RTLModuleStruct* context)
{
    result->number = 0;
    TickerLLRec* link = GetTickerLLFromSymbol(context, arguments[0].text);
    if (!link)
        return noErr;
    // The number of days is the last optional argument, after the kind of average, and is 30 when
    // left out.
    UInt32 days = IsNumber(types, count, 6) ? ScriptCount(arguments[6].number) : 30;
    double average = 0, value = 0;
    if (TAGetHistoricalVolumeAverage(link, ScriptCount(arguments[1].number), ScriptCount(arguments[2].number), days,
                                     KindFrom(arguments, types, count, 5), &average, &value) == noErr) {
        // The answers go through the two addresses only, and only on success; the function's own
        // value stays 0.
        Store(arguments, types, count, 3, average);
        Store(arguments, types, count, 4, value);
    }
    return noErr;
}

OSStatus RTLRSI(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                RTLModuleStruct* context)
{
    result->number = 0;
    TickCircularArrayRec* bars;
    size_t offset;
    TAFieldKind kind;
    UInt32 n = ScriptCount(arguments[2].number);
    // The same order of tests as in RTLSUM, so a zero period costs no look-up.
    if (n != 0 && BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        result->number = TAComputeRSI(bars, offset, kind, n);
    return noErr;
}

OSStatus RTLMACD(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                 RTLModuleStruct* context)
{
    result->number = 0;
    // Without both variables to fill nothing is computed, and the script gets 0.
    if (!IsNumberAddress(types, count, 5) || !IsNumberAddress(types, count, 6))
        return noErr;
    TickCircularArrayRec* bars;
    size_t offset;
    TAFieldKind kind;
    if (!BarsAndField(context, arguments, 0, 1, &bars, &offset, &kind))
        return noErr;
    double signal = 0, macd = 0;
    result->number = TAComputeMACD(bars, offset, kind, ScriptCount(arguments[2].number),
                                   ScriptCount(arguments[3].number), ScriptCount(arguments[4].number),
                                   KindFrom(arguments, types, count, 7), &signal, &macd);
    // Argument 5 receives the signal and argument 6 the macd value; the return value comes
    // separately from TAComputeMACD.
    Store(arguments, types, count, 5, signal);
    Store(arguments, types, count, 6, macd);
    return noErr;
}

// Names are kept and compared cut to the 31 characters an entry holds.
struct GlobalName {
    // Holds a pointer to the caller's text, not a copy, so it must not outlive the argument. The
    // length is taken from the member, since the parameter may be null, and that relies on text
    // being declared before length.
    explicit GlobalName(const char* text)
        : text(text ? text : ""), length(strnlen(this->text, sizeof(ScriptGlobalRec::name) - 1))
    {
    }
    const char* text;
    size_t length;
};

ScriptGlobalRec* FindGlobal(RTLModuleStruct* context, const GlobalName& name)
{
    // The count is raised to at least 0 before the cast; a negative one would turn into a huge
    // size and choose the index. Up to 16 names are walked.
    if (size_t(std::max(context->globalCount, 0)) > kWalkedListLength) {
        RTLLookupIndex& index = Lookups(context);
        // Either difference shows that the array has moved or changed in size since indexing.
        // RTLSetScriptGlobal updates both with the index, so its own additions do not lead here.
        if (index.globals != context->globals || index.globalCount != context->globalCount)
            IndexGlobals(context);
        GlobalTable::Key key;
        if (!GlobalTable::MakeKey(name.text, name.length, &key))
            return nullptr;
        const int32_t* place = index.globalPlaces.find(key);
        // Points into the array and is void once RTLSetScriptGlobal enlarges it.
        return place ? &context->globals[*place] : nullptr;
    }
    for (int32_t i = 0; i < context->globalCount; ++i)
        if (SameName(context->globals[i].name, name.text, name.length))
            return &context->globals[i];
    return nullptr;
}

OSStatus RTLGetScriptGlobal(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                            RTLModuleStruct* context)
{
    ScriptGlobalRec* entry = FindGlobal(context, GlobalName(arguments[0].text));
    // A name not yet set reads as 0, and a script cannot tell it from one set to 0.
    result->number = entry ? entry->value : 0;
    return noErr;
}

OSStatus RTLSetScriptGlobal(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                            RTLModuleStruct* context)
{
    result->number = 0;
    const GlobalName name(arguments[0].text);
    ScriptGlobalRec* entry = FindGlobal(context, name);
    if (!entry) {
        // Grows by one entry per new name, and starts the array when the pointer is null. On
        // failure the old array and its count stay in use and the value is dropped.
        auto* grown = static_cast<ScriptGlobalRec*>(
            std::realloc(context->globals, sizeof(ScriptGlobalRec) * size_t(context->globalCount + 1)));
        if (!grown)
            return noErr;
        RTLLookupIndex* index = context->lookups;
        // Worked out before the context takes the new pointer and count; afterwards a current
        // index would look like an outdated one.
        const bool indexed = index && index->globals == context->globals && index->globalCount == context->globalCount;
        context->globals = grown;
        entry = &grown[context->globalCount++];
        // The zeroes also end the name, of which at most 31 of 32 bytes are copied.
        std::memset(entry, 0, sizeof *entry);
        std::memcpy(entry->name, name.text, name.length);
        // Without this each new name would make the whole index be built again at the next
        // look-up. An index that was already outdated is left for FindGlobal to rebuild.
        if (indexed) {  // the new name joins the index
            index->globals = grown;
            index->globalCount = context->globalCount;
            if (GlobalTable::Key key; GlobalTable::MakeKey(name.text, name.length, &key))
                index->globalPlaces.try_emplace(key, context->globalCount - 1);
        }
    }
    entry->value = arguments[1].number;
    return noErr;
}

OSStatus RTLGetConfidence(VarValue*, VarValue* result, const DMValueType*, int32_t, const char*,
                          RTLModuleStruct* context)
{
    result->number = context->module ? context->module->confidence : 0;
    return noErr;
}

OSStatus RTLSetConfidence(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                          RTLModuleStruct* context)
{
    result->number = 0;
    float value = float(arguments[0].number);
    // Held to 0..1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and ends at 0.
    value = value > 1 ? 1 : (value >= 0 ? value : 0);  // NaN becomes 0
    if (context->module)
        context->module->confidence = value;
    // Called with the limited value, and also when the context has no module.
    if (gScriptServices.setConfidence)
        gScriptServices.setConfidence(context->scriptNumber, value);
    return noErr;
}

void GraphExtras(VarValue* arguments, const DMValueType* types, int32_t count, int32_t from, short* type,
                 UInt32* extra)
{
    *type = 0;
    *extra = 0;
    // Optional arguments are told apart by type, so a number and a graph word may come in either
    // order; of several of one type the last counts.
    for (int32_t i = from; i < count; ++i) {
        if (types[i] == kNumericValue)
            *extra = ScriptCount(arguments[i].number);
        else if (types[i] == kStringValue)
            *type = GetGraphType(arguments[i].text);
    }
}

OSStatus RTLNewGraphContext(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count,
                            const char*, RTLModuleStruct* context)
{
    result->number = 0;
    short type;
    UInt32 extra;
    GraphExtras(arguments, types, count, 4, &type, &extra);
    // The script's own name becomes the window title. The number among the extras is passed as the
    // flags, and the fourth argument as seconds per bar.
    if (gScriptServices.newGraphContext && context->module)
        result->number = gScriptServices.newGraphContext(context->module, arguments[0].text, context->name,
                                                         float(arguments[1].number), float(arguments[2].number), type,
                                                         ScriptCount(arguments[3].number), extra);
    return noErr;
}

OSStatus RTLNewGraphSubContext(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count,
                               const char*, RTLModuleStruct* context)
{
    result->number = 0;
    short type;
    UInt32 extra;
    GraphExtras(arguments, types, count, 4, &type, &extra);
    if (gScriptServices.newGraphSubContext && context->module)
        result->number = gScriptServices.newGraphSubContext(context->module, arguments[0].text,
                                                            ScriptCount(arguments[1].number),
                                                            float(arguments[2].number), float(arguments[3].number),
                                                            type, extra);
    return noErr;
}

OSStatus RTLPlot(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                 RTLModuleStruct* context)
{
    result->number = 0;
    float more[3] = {0, 0, 0};
    // A place that is missing or not a number stays 0 and does not shift the ones after it.
    for (int32_t i = 3; i < 6; ++i)
        if (IsNumber(types, count, i))
            more[i - 3] = float(arguments[i].number);
    if (gScriptServices.plot && context->module)
        gScriptServices.plot(context->module, ScriptCount(arguments[0].number), ScriptCount(arguments[1].number),
                             float(arguments[2].number), more[0], more[1], more[2]);
    return noErr;
}

OSStatus RTLPlotReferenceLine(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                              RTLModuleStruct* context)
{
    result->number = 0;
    // The graph number goes through ScriptCount, so a negative one becomes 0, which names no
    // graph.
    if (gScriptServices.plotReferenceLine && context->module)
        gScriptServices.plotReferenceLine(context->module, ScriptCount(arguments[0].number),
                                          float(arguments[1].number));
    return noErr;
}

OSStatus RTLTrade(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count, const char*,
                  RTLModuleStruct* context)
{
    result->number = 0;
    TickerLLRec* link = GetTickerLLFromSymbol(context, arguments[0].text);
    if (!link || !gScriptServices.trade)
        return noErr;
    // Without a graph argument the number is 0 and the trade gets no marker.
    UInt32 graph = IsNumber(types, count, 4) ? ScriptCount(arguments[4].number) : 0;
    double price = arguments[2].number;
    // A negative price asks for the newest bar's; 0 is taken as a real price.
    if (price < 0)
        price = TAValueAt(&link->ticks, 0, offsetof(GenericTickRec, price), kTAFloatField);
    // The module is passed unchecked because a link was found, and GetTickerLLFromSymbol finds
    // none without a module.
    result->number = gScriptServices.trade(context->module, link, ScriptCount(arguments[1].number), float(price),
                                           float(arguments[3].number), graph);
    return noErr;
}

OSStatus RTLAddQuoteToList(VarValue* arguments, VarValue* result, const DMValueType* types, int32_t count,
                           const char*, RTLModuleStruct* context)
{
    result->number = 0;
    // Stored before the call, because the hook receives the quote itself as well as the value. It
    // stays in the quote when there is no hook.
    context->quote.listValue = IsNumber(types, count, 0) ? float(arguments[0].number) : 0.0f;
    if (gScriptServices.addQuoteToList && context->module)
        result->number =
            gScriptServices.addQuoteToList(context->module, &context->quote, context->name, context->quote.listValue);
    return noErr;
}

OSStatus RTLTamsel(VarValue* arguments, VarValue* result, const DMValueType*, int32_t, const char*,
                   RTLModuleStruct*)
{
    result->number = 0;
    std::string url = ServerSetting(kTamselServerKey, "");
    if (url.empty()) {
        // A script's 0 says nothing of why: the log says it, once a run of the application.
        static bool told = false;
        if (!told) {
            told = true;
            const std::string line = "Tamsel: " + MissingServerText("options-volatility", kTamselServerKey);
            DebugLog(line.c_str(), long(line.size()), 0);
        }
        return noErr;
    }
    url += "/options.j?ticker=";
    // The symbol comes from the script and is encoded before it joins the address; one that cannot
    // be encoded ends the call with 0.
    if (!AppendEncodedSymbol(url, arguments[0].text ? arguments[0].text : ""))
        return noErr;
    url += "&R=0&top_lookup__is__sent=1";
    std::vector<char> page;
    // The second request is made only when the first one fails.
    if (MyHTTPSimpleGet(url.c_str(), page, 2, true, false) == noErr ||
        MyHTTPSimpleGet(url.c_str(), page, 10, true, false) == noErr)
        result->number = 10;
    return noErr;
}

// The "Alert AppleScripts" folder, created on demand.
OSErr AlertScriptsFolder(std::string* path)
{
    toolbox::FSSpec folder{};
    long dirID = 0;
    if (OSErr err = GetSpecialAppFolderSpec(&folder, &dirID, 0, kAppFolderAlertAppleScripts); err != noErr)
        return err;
    return OSErr(toolbox::FSpGetPath(folder, path));
}

// Only a plain file name of a regular file in the alert-script folder is
// run; a link, a folder or a path is refused.
OSStatus RTLRunAppleScript(VarValue* arguments, VarValue* result, const DMValueType*, int32_t count,
                           const char* name, RTLModuleStruct*)
{
    result->text[0] = 0;
    // One routine serves all alert scripts, so the name it was called by tells which file is
    // meant. It is checked again here because the folder may have changed since registration.
    if (!name || !toolbox::IsSafeFileName(name))
        return fnfErr;
    std::string folder, path;
    if (OSErr err = AlertScriptsFolder(&folder); err != noErr)
        return err;
    if (OSStatus st = toolbox::MakePathInFolder(folder, name, &path); st != noErr)
        return st;
    toolbox::CatalogInfo info;
    // Links are not followed, so a link is reported as itself and refused instead of passing for
    // its target.
    if (toolbox::GetCatalogInfo(path, toolbox::Links::DontFollow, &info) != noErr || info.isFolder ||
        info.isSymbolicLink)
        return fnfErr;
    if (!gScriptServices.runAppleScript)
        return noErr;
    // The text argument is optional for the routine; the hook gets an empty string in its place.
    return gScriptServices.runAppleScript(name, count > 0 && arguments[0].text ? arguments[0].text : "");
}

// A letter, then letters, digits or underscores: "Ring2" passes, while "Ring 2" and "Ring.scpt" do
// not. The casts keep negative chars out of the character tests.
bool IsIdentifier(const std::string& name)
{
    if (name.empty() || !std::isalpha((unsigned char)name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; });
}

// params lists the arguments a call must have. Where varargs admits more, nothing has fixed their
// types, so the routines test those themselves.
struct BuiltinEntry {
    const char* name;
    RTLBuiltinProc routine;
    DMSymbolKind kind;
    std::vector<DMValueType> params;
    DMArgumentRule varargs;
};

} // namespace

// Turns a script number into a count, since converting a double outside the range of UInt32 is
// undefined. 2.9 gives 2, negatives and NaN give 0, and 5e9 gives the largest value.
UInt32 ScriptCount(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    return UInt32(value);
}

TickerLLRec* GetTickerLLFromSymbol(RTLModuleStruct* context, const char* symbol)
{
    if (!context || !context->module || !symbol)
        return nullptr;
    SymbolTable::Key key;
    size_t length = 0;
    // One pass makes the key and measures the length, which the walk below needs as well.
    if (!SymbolTable::KeyOfText(symbol, sizeof(TickerRec::symbol) - 1, &key, &length))
        return nullptr;  // no registered symbol is that long
    ModuleRec* module = context->module;
    // The index serves only while module and head are the ones it was built from; otherwise the
    // list is walked.
    if (RTLLookupIndex* index = context->lookups;
        index && index->linksIndexed && index->module == module && index->head == module->subscriptions) {
        // The flag is read again because a link can be marked unlinked without the head changing.
        if (index->lastLink && key == index->lastSymbol && !index->lastLink->unlinked)
            return index->lastLink;
        TickerLLRec* const* found = index->links.find(key);
        // A current index covers the whole list, so a missing name needs no walk.
        if (!found)
            return nullptr;
        if (!(*found)->unlinked) {
            index->lastSymbol = key;
            index->lastLink = *found;
            return *found;
        }
        // Taken out of the list since: walked and indexed again below.
    }
    // Counts the links passed, including the one found. Only a walk that went beyond 16 pays for
    // an index: a symbol found at the sixteenth link builds none, one at the seventeenth does.
    size_t walked = 0;
    TickerLLRec* found = nullptr;
    for (TickerLLRec* link = module->subscriptions; link && !found; link = link->next, ++walked)
        if (!link->unlinked && link->ticker && SameName(link->ticker->symbol, symbol, length))
            found = link;
    if (walked > kWalkedListLength)
        IndexSubscriptions(context);
    return found;
}

OSStatus GetOffsetAndType(char* word, size_t* offset, TAFieldKind* kind)
{
    static const struct {
        std::string_view word;
        size_t offset;
        TAFieldKind kind;
    } fields[] = {
        {"TIME", offsetof(FullTickRec, time), kTAUnsignedField},
        {"VOLUME", offsetof(FullTickRec, volume), kTAUnsignedField},
        {"PRICE", offsetof(FullTickRec, price), kTAFloatField},
        {"BID", offsetof(FullTickRec, bid), kTAFloatField},
        {"ASK", offsetof(FullTickRec, ask), kTAFloatField},
        {"DAYCHANGE", offsetof(FullTickRec, dayChange), kTAFloatField},
        {"DAYHIGH", offsetof(FullTickRec, dayHigh), kTAFloatField},
        {"DAYLOW", offsetof(FullTickRec, dayLow), kTAFloatField},
        {"INTRAQUOTELOW", offsetof(FullTickRec, intraQuoteLow), kTAFloatField},
        {"INTRAQUOTEHIGH", offsetof(FullTickRec, intraQuoteHigh), kTAFloatField},
        {"INTRAQUOTEOPEN", offsetof(FullTickRec, intraQuoteOpen), kTAFloatField},
        {"LASTTRADESIZE", offsetof(FullTickRec, lastTradeSize), kTAUnsignedField},
        {"AVETRADESIZE", offsetof(FullTickRec, aveTradeSize), kTAUnsignedField},
        {"NUMBEROFTRADES", offsetof(FullTickRec, numberOfTrades), kTAUnsignedField},
        {"DAYOPEN", offsetof(FullTickRec, dayOpen), kTAFloatField},
        {"YEARHIGH", offsetof(FullTickRec, yearHigh), kTAFloatField},
        {"YEARLOW", offsetof(FullTickRec, yearLow), kTAFloatField},
        {"AVERAGEVOLUME", offsetof(FullTickRec, averageVolume), kTAUnsignedField},
        {"MARKETCAP", offsetof(FullTickRec, marketCap), kTAFloatField},
        {"PE", offsetof(FullTickRec, PE), kTAFloatField},
        {"EPS", offsetof(FullTickRec, EPS), kTAFloatField},
        {"DIV", offsetof(FullTickRec, dividend), kTAFloatField},
    };
    // The words as zero-padded 16-byte keys: a word is matched by two
    // comparisons each, where text comparisons cost a bar a good part of its
    // look-ups.
    using Key = std::array<uint64_t, 2>;
    // Built once, on the first call. The bytes after a word stay zero, to match the padded input;
    // a word added to the table must be shorter than 16 characters or its copy would overrun or
    // lose the padding.
    static const auto keys = [] {
        std::array<Key, std::size(fields)> made{};
        for (size_t i = 0; i < made.size(); ++i)
            std::memcpy(made[i].data(), fields[i].word.data(), fields[i].word.size());
        return made;
    }();
    if (!word)
        return kUnknownFieldWordErr;
    char padded[sizeof(Key)] = {};
    size_t length = 0;
    for (; word[length]; ++length) {
        // Changes the caller's text, so a script's lower-case word stays upper-case afterwards.
        // The loop runs to the end even for long words, as it also measures them.
        word[length] = Upper(word[length]);
        if (length < sizeof padded - 1)
            padded[length] = word[length];
    }
    // Needed because only the first 15 characters were copied; a longer word could otherwise match
    // by its beginning.
    if (length >= sizeof padded)
        return kUnknownFieldWordErr;  // longer than any field word
    Key key;
    std::memcpy(key.data(), padded, sizeof key);
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            const auto& f = fields[i];
            *offset = f.offset;
            *kind = f.kind;
            return noErr;
        }
    // The offset and kind are untouched for an unknown word, so a caller's defaults survive.
    return kUnknownFieldWordErr;
}

// Upper-cases the word in place. Anything but the two words tested, null included, means a simple
// average.
OSType GetMovingAverageType(char* word)
{
    if (!word)
        return kTASimpleAverage;
    Upper(word);
    if (std::strcmp(word, "WEIGHTED") == 0)
        return kTAWeightedAverage;
    if (std::strcmp(word, "EXP") == 0)
        return kTAExponentialAverage;
    return kTASimpleAverage;
}

short GetGraphType(char* word)
{
    static const struct {
        const char* word;
        short type;
    } types[] = {
        {"LINE", 0},        {"PERCENT", 1},          {"DOT", 2},    {"DOTS", 2},          {"TRADE", 3},
        {"BAR", 4},         {"CANDLESTICK", 5},      {"CANDLESTICKS", 5}, {"OHLC", 6}, {"BOLLINGER", 7},
        {"BOLLINGERBANDS", 7}, {"MACD", 8},          {"RSI", 0},    {"STO", 10},          {"STOCHASTICS", 10},
    };
    if (!word)
        return 0;
    Upper(word);
    // An unknown word falls through to 0, the same kind as LINE, so a misspelt one still draws.
    for (const auto& t : types)
        if (std::strcmp(word, t.word) == 0)
            return t.type;
    return 0;
}

OSStatus InitializeRealTimeLanguage()
{
    // A later call answers noErr and does not register the names twice.
    if (gRegistered)
        return noErr;
    gRegistered = true;
    // Short names for the columns below: text, number, and the address of a number variable.
    const DMValueType S = kStringValue, N = kNumericValue, P = kNumericValuePointer;
    const BuiltinEntry table[] = {
        {"printf", RTLPrintf, kStringFunction, {S}, kExtraArgumentsAllowed},
        {"StopAlert", RTLStopAlert, kStringFunction, {S}, kDeclaredArgumentsOnly},
        {"GetSymbol", RTLGetSymbol, kStringFunction, {}, kDeclaredArgumentsOnly},
        {"GetQuoteData", RTLGetQuoteData, kNumericFunction, {S, S}, kExtraArgumentsAllowed},
        {"Sum", RTLSUM, kNumericFunction, {S, S, N}, kDeclaredArgumentsOnly},
        {"PercentChange", RTLPercentChange, kNumericFunction, {S, N}, kExtraArgumentsAllowed},
        {"MovingAverage", RTLMA, kNumericFunction, {S, S, N}, kExtraArgumentsAllowed},
        {"BollingerBands", RTLBollingerBands, kNumericFunction, {S, S, N, P, P}, kExtraArgumentsAllowed},
        {"STO", RTLStochastics, kNumericFunction, {S, N, N, N, P, P}, kExtraArgumentsAllowed},
        {"Stochastics", RTLStochastics, kNumericFunction, {S, N, N, N, P, P}, kExtraArgumentsAllowed},
        {"HistoricalVolumeAverage", RTLGetHistoricalVolumeAverage, kNumericFunction, {S, N, N, P, P},
         kExtraArgumentsAllowed},
        {"RSI", RTLRSI, kNumericFunction, {S, S, N}, kDeclaredArgumentsOnly},
        {"MACD", RTLMACD, kNumericFunction, {S, S, N, N, N, P, P}, kExtraArgumentsAllowed},
        {"GetGlobal", RTLGetScriptGlobal, kNumericFunction, {S}, kDeclaredArgumentsOnly},
        {"SetGlobal", RTLSetScriptGlobal, kNumericFunction, {S, N}, kDeclaredArgumentsOnly},
        {"GetConfidence", RTLGetConfidence, kNumericFunction, {}, kDeclaredArgumentsOnly},
        {"SetConfidence", RTLSetConfidence, kNumericFunction, {N}, kDeclaredArgumentsOnly},
        {"NewGraphContext", RTLNewGraphContext, kNumericFunction, {S, N, N, N}, kExtraArgumentsAllowed},
        {"NewGraphSubContext", RTLNewGraphSubContext, kNumericFunction, {S, N, N, N}, kExtraArgumentsAllowed},
        {"Plot", RTLPlot, kNumericFunction, {N, N, N}, kExtraArgumentsAllowed},
        {"PlotReferenceLine", RTLPlotReferenceLine, kNumericFunction, {N, N}, kDeclaredArgumentsOnly},
        {"Trade", RTLTrade, kNumericFunction, {S, N, N, N}, kExtraArgumentsAllowed},
        {"AddToList", RTLAddQuoteToList, kNumericFunction, {}, kExtraArgumentsAllowed},
        {"Tamsel", RTLTamsel, kNumericFunction, {S}, kExtraArgumentsAllowed},
    };
    OSStatus status = noErr;
    for (const BuiltinEntry& e : table)
        status = dcallback(e.name, e.routine, e.kind, e.params.data(), int32_t(e.params.size()), e.varargs);
    if (status != noErr)
        return status;

    std::string folder;
    if ((status = AlertScriptsFolder(&folder)) != noErr)
        return status;
    std::vector<toolbox::CatalogInfo> items;
    if ((status = toolbox::ListFolder(folder, &items)) != noErr)
        return status;
    for (const toolbox::CatalogInfo& item : items) {
        // A script can only call a name that its language can spell, so files with spaces or an
        // extension are left out, as are folders and invisible items.
        if (item.isInvisible || item.isFolder || !toolbox::IsSafeFileName(item.name) || !IsIdentifier(item.name))
            continue;
        // A deque does not move its elements when it grows at the end, so the pointers handed out
        // for earlier names stay valid; a vector would move them.
        gAlertScriptNames.push_back(item.name);
        status = dcallback(gAlertScriptNames.back().c_str(), RTLRunAppleScript, kStringFunction, &S, 1,
                           kExtraArgumentsAllowed);
        // A full table would refuse the remaining names too, so the loop ends here, and this
        // status is what the caller gets.
        if (status == memFullErr) {
            std::string line = "Alert scripts from \"" + item.name + "\" on are not built-ins: the symbol table is full";
            DebugLog(line.c_str(), long(line.size()), 0);
            break;
        }
    }
    return status;
}

// Lets the next call register again. The stored alert-script names are kept, as symbols may still
// point to them.
void ResetRealTimeLanguageForTesting() { gRegistered = false; }
