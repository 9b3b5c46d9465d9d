// Graph documents: a chart's kind, first symbol, settings and drawing
// objects as an XML property list (extension vtl). No quote data: that
// comes again from the data engine when the chart reopens.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/PropertyList.h"

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kGraphTypeKey[] = "GraphTypeKey";
inline constexpr char kQuoteNameKey[] = "Quote_Name";
inline constexpr char kChartDataKey[] = "Chart_DataTA";
inline constexpr char kChartToolsKey[] = "ChartToolsDrawn_Array";
inline constexpr char kSimpleGraphType[] = "kSimpleGraphType";
inline constexpr char kEODGraphType[] = "kEODGraphType";

// The 27 settings keys of a document of that kind, in their order: the
// intraday ones, or the same names with "EOD_" in place of "SQ_" (or in
// front, for those without it).
std::vector<std::string> GraphDocumentSettingsKeys(bool endOfDay);
// A setting's whole-number range; nullopt for a key that is no setting of
// that kind of document.
std::optional<std::pair<SInt64, SInt64>> GraphDocumentSettingRange(const std::string& key, bool endOfDay);
// A symbol the data engine may accept: 1 to 11 printable ASCII
// characters, no space.
bool IsAcceptableChartSymbol(const std::string& symbol);

// The document of a chart: the settings are those of the 27 keys that the
// preferences hold now.
toolbox::PlistValue MakeGraphDocument(bool endOfDay, const std::string& symbol, toolbox::PlistValue drawingObjects);

struct GraphDocument {
    bool endOfDay = false;
    std::string symbol;
    toolbox::PlistValue::Dictionary settings;  // only valid keys and values
    std::optional<toolbox::PlistValue> drawingObjects;  // an array
};

// Reads and checks the whole document; writes nothing. On failure `why`
// says what is wrong in a sentence for the user. Settings keys that are no
// setting of the document's kind, or values out of range, are left out
// and logged.
// A file over kMaxGraphDocumentBytes is refused unread.
OSStatus ReadGraphDocument(const std::string& path, GraphDocument* document, std::string* why);

// Graph documents are a few kilobytes; anything far larger is no document.
constexpr uint64_t kMaxGraphDocumentBytes = uint64_t(16) << 20;
// The document's property list, read once for one open: the opener reads
// it to learn the chart's kind, and the chart then takes the same list
// (ReadGraphDocument of the same path uses it once instead of the file).
// 0 or the status, with `why` a sentence for the user.
OSStatus ReadGraphDocumentForOpening(const std::string& path, toolbox::PlistValue* root, std::string* why);
// Writes the document's settings into the preferences.
void ApplyGraphDocumentSettings(const GraphDocument& document);

// Runs the save dialog with that default name and writes the document
// atomically; a failed write shows a stop alert and leaves an old file
// whole. userCanceledErr when cancelled.
OSStatus SaveGraphDocumentWithDialog(const std::string& defaultName, const toolbox::PlistValue& document);
