// Graph documents: building, checking and writing them.
#include "charts/GraphDocument.h"

#include "charts/TimeAxis.h"
#include "engine/TickRecords.h"
#include "foundation/Files.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

using toolbox::PlistValue;

namespace {

// Both limits are held in 64 bits, so a document's integer is compared with them before anything
// narrows it; 4294967295 would not fit a signed 32-bit bound.
constexpr SInt64 kMaxSInt32 = std::numeric_limits<SInt32>::max();
constexpr SInt64 kMaxUInt32 = std::numeric_limits<UInt32>::max();

// One row of the table below. Both bounds are inclusive, and the name is always the intraday
// spelling, from which KeyOfKind derives the end-of-day one.
struct DocumentSetting {
    const char* name;  // the intraday key
    SInt64 minimum;
    SInt64 maximum;
};

// The ranges the settings drawer accepts; dates are seconds, switches 0/1.
const DocumentSetting kDocumentSettings[] = {
    {"SQ_PercentForY", 1, 32767},      {"SQ_Sampling", 1, 32767},
    {"SQ_FrequencyRadio", 1, 2},       {"SQ_MinutesPerVGuide", 1, kMaxMinutesPerVGuide},
    {"SQ_PixelsToAdvance", 1, kMaxSInt32}, {"SQ_SlowMAPeriod", 1, 100},
    {"SQ_FastMAPeriod", 1, 100},       {"SQ_BollingerBandDeviation", 1, 100},
    {"SQ_TimePeriod", 0, kMaxSInt32},  {"SQ_StartSecs", 0, kMaxUInt32},
    {"SQ_EndSecs", 0, kMaxUInt32},     {"SQ_RSIPeriod", 1, 100},
    {"SQ_TICMAPeriod", 1, 100},        {"AutoScroll", 0, 1},
    {"DrawTIC", 0, 1},                 {"DrawGraphVolume", 0, 1},
    {"VolumeMAPeriod", 1, 100},        {"DrawCandleSticks", 0, 1},
    {"SQ_MACDFastPeriod", 1, 100},     {"SQ_MACDSlowPeriod", 1, 100},
    {"SQ_MACDMAPeriod", 1, 100},       {"SQ_STO_K", 1, 100},
    {"SQ_STO_D", 1, 100},              {"SQ_STO_KMA", 1, 100},
    {"SQ_DrawBB", 0, 1},               {"SQ_DrawSlowMA", 0, 1},
    {"SQ_DrawFastMA", 0, 1},
};
// Ties the table to the count that the header states, so adding or dropping a row stops the build
// until the number here is changed too.
static_assert(std::size(kDocumentSettings) == 27);

// Turns a table name into the key of the wanted kind: for end of day "SQ_RSIPeriod" becomes
// "EOD_RSIPeriod" and "AutoScroll" becomes "EOD_AutoScroll". Intraday names pass unchanged.
std::string KeyOfKind(const char* name, bool endOfDay)
{
    if (!endOfDay)
        return name;
    const std::string key = name;
    return "EOD_" + (key.rfind("SQ_", 0) == 0 ? key.substr(3) : key);
}

// Accepts an integer or a boolean, the latter as 1 or 0, so that a switch stored either way passes
// the same range check. A real number or a string gives nullopt, which the reader treats like a
// value out of range.
std::optional<SInt64> WholeNumber(const PlistValue& value)
{
    if (const int64_t* n = value.asInteger())
        return *n;
    if (const bool* b = value.asBoolean())
        return *b ? 1 : 0;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> GraphDocumentSettingsKeys(bool endOfDay)
{
    std::vector<std::string> keys;
    for (const DocumentSetting& s : kDocumentSettings)
        keys.push_back(KeyOfKind(s.name, endOfDay));
    return keys;
}

// Rebuilds each key for the wanted kind and compares it whole, so a key of the other kind finds
// nothing: "SQ_TimePeriod" has no range in an end-of-day document.
std::optional<std::pair<SInt64, SInt64>> GraphDocumentSettingRange(const std::string& key, bool endOfDay)
{
    for (const DocumentSetting& s : kDocumentSettings)
        if (KeyOfKind(s.name, endOfDay) == key)
            return std::make_pair(s.minimum, s.maximum);
    return std::nullopt;
}

bool IsAcceptableChartSymbol(const std::string& symbol)
{
    if (symbol.empty() || symbol.size() > kMaxSymbolLength)
        return false;
    // Bytes are taken as unsigned, so those of a multi-byte UTF-8 character lie at 0x80 or above
    // and fail the upper test, as does DEL at 0x7f. The lower test refuses the space and the
    // control characters.
    for (unsigned char c : symbol)
        if (c <= ' ' || c >= 0x7f)
            return false;
    return true;
}

// Copies preference values as they are, without a range check; ReadGraphDocument does that check
// when the document is opened. A key with no stored value is left out, and
// ApplyGraphDocumentSettings gives a missing date its own meaning.
PlistValue MakeGraphDocument(bool endOfDay, const std::string& symbol, PlistValue drawingObjects)
{
    PlistValue::Dictionary settings;
    for (const std::string& key : GraphDocumentSettingsKeys(endOfDay))
        if (auto value = toolbox::CopyAppValue(key))
            settings.emplace(key, std::move(*value));
    // The reader refuses a document whose drawing objects are not an array, so any other value is
    // replaced with an empty one before writing.
    if (!drawingObjects.asArray())
        drawingObjects = PlistValue(PlistValue::Array{});
    PlistValue::Dictionary root;
    root.emplace(kGraphTypeKey, PlistValue(endOfDay ? kEODGraphType : kSimpleGraphType));
    root.emplace(kQuoteNameKey, PlistValue(symbol));
    root.emplace(kChartDataKey, PlistValue(std::move(settings)));
    root.emplace(kChartToolsKey, std::move(drawingObjects));
    return PlistValue(std::move(root));
}

namespace {

// The list read by the opener, waiting for its chart.
struct PendingDocument {
    std::string path;
    PlistValue root;
};
// Holds one document at most. ReadGraphDocumentForOpening fills it, and the next ReadGraphDocument
// with a non-null target either takes it or drops it.
std::optional<PendingDocument> sPending;

// Both pointers must be valid here: `root` is written through, and `why` is filled on failure
// without a null check. The callers pass a local string and handle their own optional `why`.
OSStatus ReadDocumentFile(const std::string& path, PlistValue* root, std::string* why)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A size that can't be read is not an error yet: the property list reader then tries the file
    // and reports the failure. A file of exactly 16777216 bytes still passes.
    if (!ec && size > kMaxGraphDocumentBytes) {
        *why = "The file is " + std::to_string(size >> 20) + " MB, far larger than a graph document can be (" +
               std::to_string(kMaxGraphDocumentBytes >> 20) + " MB at most).";
        return paramErr;
    }
    std::string error;
    if (const OSStatus err = toolbox::ReadPropertyListFile(path, *root, &error); err != noErr) {
        *why = "The file is not a graph document" + (error.empty() ? std::string(".") : ": " + error);
        return err;
    }
    return noErr;
}

}  // namespace

// Checks only that the file can be read as a property list; the graph type, symbol and settings
// are checked later by ReadGraphDocument. On success `why` becomes empty.
OSStatus ReadGraphDocumentForOpening(const std::string& path, PlistValue* root, std::string* why)
{
    std::string text;
    const OSStatus err = ReadDocumentFile(path, root, &text);
    if (why)
        *why = text;
    // The list is copied, since the caller keeps its own in `root`. A failed read clears the slot,
    // so that a list left by an earlier open can't be taken for a later one.
    if (err == noErr)
        sPending = PendingDocument{path, *root};
    else
        sPending.reset();
    return err;
}

// Everything is gathered in a local document and moved to the caller's only at the end, so a
// failure leaves `*document` as it was. Faults in the type, symbol or containers refuse the file,
// while a bad setting costs only itself.
OSStatus ReadGraphDocument(const std::string& path, GraphDocument* document, std::string* why)
{
    auto fail = [why](OSStatus err, std::string text) {
        if (why)
            *why = std::move(text);
        return err;
    };
    if (!document)
        return paramErr;
    PlistValue root;
    // The path must match character for character. The list is moved out and the slot emptied, so
    // a second read of the same path goes to the file and sees what is there by then.
    if (sPending && sPending->path == path) {
        root = std::move(sPending->root);
        sPending.reset();
    } else {
        sPending.reset();
        std::string text;
        if (const OSStatus err = ReadDocumentFile(path, &root, &text); err != noErr)
            return fail(err, text);
    }
    if (!root.asDictionary())
        return fail(paramErr, "The file is not a graph document: its root is not a dictionary.");
    const PlistValue* type = root.find(kGraphTypeKey);
    if (!type || !type->asString())
        return fail(paramErr, "The document has no graph type.");
    GraphDocument read;
    if (*type->asString() == kSimpleGraphType)
        read.endOfDay = false;
    else if (*type->asString() == kEODGraphType)
        read.endOfDay = true;
    else
        return fail(paramErr, "The document's graph type \"" + *type->asString() + "\" is unknown.");
    const PlistValue* name = root.find(kQuoteNameKey);
    if (!name || !name->asString())
        return fail(paramErr, "The document names no symbol.");
    if (!IsAcceptableChartSymbol(*name->asString()))
        return fail(paramErr, "The document's symbol \"" + *name->asString() + "\" is not a valid symbol.");
    read.symbol = *name->asString();
    // A document without this key is accepted and leaves drawingObjects as nullopt, but a value of
    // the wrong type refuses the whole document. The settings dictionary below follows the same
    // rule.
    if (const PlistValue* tools = root.find(kChartToolsKey)) {
        if (!tools->asArray())
            return fail(paramErr, "The document's drawing objects are not a list.");
        read.drawingObjects = *tools;
    }
    if (const PlistValue* data = root.find(kChartDataKey)) {
        if (!data->asDictionary())
            return fail(paramErr, "The document's chart settings are not a dictionary.");
        for (const auto& [key, value] : *data->asDictionary()) {
            const auto range = GraphDocumentSettingRange(key, read.endOfDay);
            const auto number = WholeNumber(value);
            if (!range) {
                std::fprintf(stderr, "Vantrel: %s: \"%s\" is no chart setting; left out\n", path.c_str(), key.c_str());
                continue;
            }
            // The missing number is tested first because the bounds dereference it. For
            // SQ_RSIPeriod, 100 is kept while 101, 0 or a string is left out.
            if (!number || *number < range->first || *number > range->second) {
                std::fprintf(stderr, "Vantrel: %s: the value of \"%s\" is out of range; left out\n", path.c_str(),
                             key.c_str());
                continue;
            }
            // Stored as an integer whatever its form in the file, so a boolean true reaches the
            // preferences as 1.
            read.settings.emplace(key, PlistValue(int64_t(*number)));
        }
    }
    *document = std::move(read);
    return noErr;
}

// Apart from the two dates, a setting the document lacks keeps the value that the preferences
// already hold. Synchronizing comes last, once all values are in place.
void ApplyGraphDocumentSettings(const GraphDocument& document)
{
    // A date the document lacks was its chart's default (the next close, a
    // look-back from now): the chart reopens with that rule, not with a
    // date another chart stored since.
    for (const char* date : {"SQ_StartSecs", "SQ_EndSecs"})
        if (const std::string key = KeyOfKind(date, document.endOfDay); !document.settings.count(key))
            toolbox::SetAppValue(key, std::nullopt);
    for (const auto& [key, value] : document.settings)
        toolbox::SetAppValue(key, value);
    toolbox::SynchronizeAppValues();
}

// Errors from the dialog, cancelling included, and from resolving the path go back to the caller
// without an alert. Only a failed write tells the user.
OSStatus SaveGraphDocumentWithDialog(const std::string& defaultName, const PlistValue& document)
{
    FSSpec spec{};
    Boolean replacing = false;
    if (const OSErr err = SaveFileDialog(defaultName.c_str(), "vtl", 'vtl ', 0, &spec, &replacing, nullptr);
        err != noErr)
        return err;
    std::string path;
    if (const OSStatus err = toolbox::FSpGetPath(spec, &path); err != noErr)
        return err;  // no file reference: nothing written, nothing said
    if (const OSStatus err = toolbox::WritePropertyListFile(path, document); err != noErr) {
        toolbox::StopAlert("The graph document \"" + toolbox::FSpGetName(spec) + "\" could not be saved.",
                           "Error " + std::to_string(err) + ". The file on disk is unchanged.");
        return err;
    }
    return noErr;
}
