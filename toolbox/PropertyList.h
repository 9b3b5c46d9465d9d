// Property-list values and the XML property-list format: the preference
// domain, graph documents and every settings dictionary are written in it.
//
// The format is the usual one:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <plist version="1.0"><dict><key>Name</key><string>IBM</string>...</dict></plist>
// with <string>, <integer>, <real>, <true/>, <false/>, <data> (base64),
// <date> (ISO 8601, UTC, whole seconds), <array> and <dict>.
#pragma once

#include "toolbox/Status.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace toolbox {

// A property list that cannot be parsed (bad XML, unknown element, a value
// that does not fit its element, a <dict> key without a value, ...).
enum : OSStatus { plistCorruptErr = 3840 };

// A point in time, as seconds since 1 January 1970 UTC. The XML form keeps
// whole seconds only.
struct PlistDate {
    double secondsSince1970 = 0;
    bool operator==(const PlistDate&) const = default;
};

class PlistValue {
public:
    enum class Type { String, Integer, Real, Boolean, Data, Date, Array, Dictionary };
    using Data = std::vector<unsigned char>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;  // keys sorted, as written

    PlistValue() : fValue(std::string()) {}  // an empty string
    PlistValue(std::string s) : fValue(std::move(s)) {}
    PlistValue(const char* s) : fValue(std::string(s ? s : "")) {}
    PlistValue(bool b) : fValue(b) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    PlistValue(T n) : fValue(int64_t(n))
    {
    }
    PlistValue(double d) : fValue(d) {}
    PlistValue(Data d) : fValue(std::move(d)) {}
    PlistValue(PlistDate d) : fValue(d) {}
    PlistValue(Array a) : fValue(std::move(a)) {}
    PlistValue(Dictionary d) : fValue(std::move(d)) {}

    Type type() const { return Type(fValue.index()); }
    bool is(Type t) const { return type() == t; }

    // The value itself, or nullptr when it holds another type.
    const std::string* asString() const { return std::get_if<std::string>(&fValue); }
    const int64_t* asInteger() const { return std::get_if<int64_t>(&fValue); }
    const double* asReal() const { return std::get_if<double>(&fValue); }
    const bool* asBoolean() const { return std::get_if<bool>(&fValue); }
    const Data* asData() const { return std::get_if<Data>(&fValue); }
    const PlistDate* asDate() const { return std::get_if<PlistDate>(&fValue); }
    const Array* asArray() const { return std::get_if<Array>(&fValue); }
    Array* asArray() { return std::get_if<Array>(&fValue); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&fValue); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&fValue); }

    // Forgiving reads for settings: the value when it has that type, else the
    // fallback. Integers and reals are one kind of number and convert.
    std::string stringOr(const std::string& fallback = {}) const;
    int64_t integerOr(int64_t fallback = 0) const;
    double realOr(double fallback = 0) const;
    bool booleanOr(bool fallback = false) const;

    // The value under key of a dictionary; nullptr when this is no dictionary
    // or the key is absent.
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue&) const = default;

private:
    // Order matches Type.
    std::variant<std::string, int64_t, double, bool, Data, PlistDate, Array, Dictionary> fValue;
};

// Parses an XML property list. On failure `out` is left alone and, when
// `error` is given, it receives a line saying what and where.
OSStatus ReadPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error = nullptr);
OSStatus ReadPropertyList(const std::vector<unsigned char>& bytes, PlistValue& out, std::string* error = nullptr);
// The XML form of a value, UTF-8, indented with tabs.
std::vector<unsigned char> WritePropertyList(const PlistValue& value);

// Files: fnfErr when missing; a failed read or a corrupt list leaves `out`
// alone. The write is atomic: the old file stays whole until the new one
// is complete on disk.
OSStatus ReadPropertyListFile(const std::string& path, PlistValue& out, std::string* error = nullptr);
OSStatus WritePropertyListFile(const std::string& path, const PlistValue& value);

// Whole-file reads and atomic writes (a temporary file beside the target,
// flushed to disk, then renamed over it), shared by the files of the
// toolbox that must never be left half-written.
OSStatus ReadFileBytes(const std::string& path, std::vector<unsigned char>& out);
OSStatus WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Test hook: while set, every atomic write fails after its temporary file
// is written and before the rename, as a full disk would (dskFulErr).
void SetAtomicWriteFaultForTesting(bool fail);

}  // namespace toolbox
