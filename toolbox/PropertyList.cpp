// XML property lists on QXmlStreamReader/Writer, and the atomic file write
// that keeps every settings file whole.
#include "toolbox/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

namespace toolbox {

namespace {

// Deeper nesting than this is taken as hostile input rather than a setting.
constexpr int kMaxDepth = 256;

// While set, WriteFileAtomically drops its temporary file and reports a full disk, even though the
// write succeeded.
bool sAtomicWriteFault = false;

}  // namespace

// ---- value ----------------------------------------------------------------

std::string PlistValue::stringOr(const std::string& fallback) const
{
    const std::string* s = asString();
    return s ? *s : fallback;
}

// A real is cut toward zero, so -2.7 gives -2, and is held to the ends of the int64_t range.
// Strings, booleans and the other types are not converted; they give the fallback.
int64_t PlistValue::integerOr(int64_t fallback) const
{
    if (const int64_t* n = asInteger())
        return *n;
    if (const double* d = asReal()) {
        // Out of range or NaN would be undefined as a cast.
        if (std::isnan(*d))
            return fallback;
        // The bound is 2^63 as a double, one more than the largest int64_t. The next double below
        // it is 2^63 - 1024, which still fits the cast.
        if (*d >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (*d <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return int64_t(*d);
    }
    return fallback;
}

// An integer beyond 2^53 may be rounded to the nearest double.
double PlistValue::realOr(double fallback) const
{
    if (const double* d = asReal())
        return *d;
    if (const int64_t* n = asInteger())
        return double(*n);
    return fallback;
}

bool PlistValue::booleanOr(bool fallback) const
{
    const bool* b = asBoolean();
    return b ? *b : fallback;
}

// Null stands both for a missing key and for a value that is no dictionary, so lookups need no
// type check first. The pointer leads into this value's own dictionary and lasts only as long as
// that entry.
const PlistValue* PlistValue::find(const std::string& key) const
{
    const Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// ---- reading --------------------------------------------------------------

namespace {

// A number in the C locale, whatever the process locale, with an optional
// leading '+'; the whole text must be the number.
template <typename T>
bool ParseNumber(const std::string& s, T& out)
{
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars takes a leading '-' but not a '+', so the plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    auto [end, ec] = std::from_chars(first, last, out);
    // The end test refuses "12px", where only the first two characters are a number; ec refuses a
    // value out of range, such as 9223372036854775808 for int64_t.
    return ec == std::errc() && end == last;
}

bool ParseInteger(const QString& text, int64_t& out)
{
    return ParseNumber(text.trimmed().toStdString(), out);
}

bool ParseReal(const QString& text, double& out)
{
    // Lower case lets "NaN" and "Infinity" match the names below, and does not harm an exponent:
    // "1E5" becomes "1e5".
    const std::string s = text.trimmed().toLower().toStdString();
    if (s == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "inf" || s == "+inf" || s == "infinity" || s == "+infinity") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (s == "-inf" || s == "-infinity") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    return ParseNumber(s, out);
}

bool ParseDate(const QString& text, PlistDate& out)
{
    const QString t = text.trimmed();
    // Only the UTC form is ours; a date without its zone would shift by the
    // reader's time zone.
    if (!t.endsWith(QLatin1Char('Z')))
        return false;
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return false;
    // Only whole seconds are kept; a fraction in the text is dropped.
    out.secondsSince1970 = double(dt.toSecsSinceEpoch());
    return true;
}

// Recursive descent over a single stream reader. Each value is entered on its start element and
// left on its end element, which lets the loops in parseArray and parseDictionary step from one
// child to the next. An error is stored in the reader itself: fail raises it, false passes up
// through every level, and error() then reports it with the position. The reader only moves
// forward, so a parser serves one document.
class PlistParser {
public:
    explicit PlistParser(const QByteArray& bytes) : fReader(bytes) {}

    bool parseDocument(PlistValue& out)
    {
        // Goes past the XML declaration, the DOCTYPE and comments to the root element.
        if (!fReader.readNextStartElement()) {
            fail(QStringLiteral("no property list in the document"));
            return false;
        }
        // The <plist> wrapper is optional: any other root element is parsed as the value itself.
        if (fReader.name() == QLatin1String("plist")) {
            if (!fReader.readNextStartElement()) {
                fail(QStringLiteral("empty <plist>"));
                return false;
            }
            if (!parseValue(out, 0))
                return false;
            // After the one value only the end of <plist> may follow, so another start element
            // means a second value.
            if (fReader.readNextStartElement()) {
                fail(QStringLiteral("more than one value in <plist>"));
                return false;
            }
        } else if (!parseValue(out, 0)) {
            return false;
        }
        // Drain the rest so that trailing garbage or an unclosed root shows.
        while (!fReader.atEnd())
            fReader.readNext();
        return !fReader.hasError();
    }

    std::string error() const
    {
        return QStringLiteral("line %1, column %2: %3")
            .arg(fReader.lineNumber())
            .arg(fReader.columnNumber())
            .arg(fReader.errorString())
            .toStdString();
    }

private:
    void fail(const QString& message)
    {
        // The first error wins. In a cut-off file the reader has already raised its own error when
        // a caller sees no next element, and a message such as "key has no value" would hide the
        // real cause.
        if (!fReader.hasError())
            fReader.raiseError(message);
    }

    // Reads the text of a leaf element; nested elements are an error.
    bool leafText(QString& text)
    {
        text = fReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return !fReader.hasError();
    }

    // The reader stands on the value's start element; it is left on its end.
    bool parseValue(PlistValue& out, int depth)
    {
        // Each level of nesting takes stack for the recursion, so this limit keeps a deep document
        // from exhausting it. The outermost value has depth 0; depth 256 still passes and 257
        // fails.
        if (depth > kMaxDepth) {
            fail(QStringLiteral("nesting too deep"));
            return false;
        }
        const QString name = fReader.name().toString();
        QString text;
        // Containers must be handled before leafText, which treats a child element as an error.
        if (name == QLatin1String("dict"))
            return parseDictionary(out, depth);
        if (name == QLatin1String("array"))
            return parseArray(out, depth);
        if (!leafText(text))
            return false;
        if (name == QLatin1String("string")) {
            out = PlistValue(text.toStdString());
        } else if (name == QLatin1String("integer")) {
            int64_t n = 0;
            if (!ParseInteger(text, n))
                return failValue(name, text);
            out = PlistValue(n);
        } else if (name == QLatin1String("real")) {
            double d = 0;
            if (!ParseReal(text, d))
                return failValue(name, text);
            out = PlistValue(d);
        } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // <true/> gives empty text and passes; <true>no</true> is refused.
            if (!text.trimmed().isEmpty())
                return failValue(name, text);
            out = PlistValue(name == QLatin1String("true"));
        } else if (name == QLatin1String("data")) {
            // Base64 is often wrapped and indented, so white space is dropped first. A character
            // outside ASCII becomes '!', which is not in the Base64 alphabet and makes decoding
            // fail; plainly narrowed, U+0141 would turn into a valid 'A'.
            QByteArray encoded;
            for (QChar c : text)
                if (!c.isSpace())
                    encoded.append(char(c.unicode() < 0x80 ? c.unicode() : '!'));
            auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return failValue(name, text);
            out = PlistValue(PlistValue::Data(decoded.decoded.begin(), decoded.decoded.end()));
        } else if (name == QLatin1String("date")) {
            PlistDate date;
            if (!ParseDate(text, date))
                return failValue(name, text);
            out = PlistValue(date);
        } else {
            fail(QStringLiteral("unknown element <%1>").arg(name));
            return false;
        }
        return true;
    }

    // Returns false so that callers can report and leave in one statement. The quoted text is cut
    // to 40 characters to keep the message short.
    bool failValue(const QString& element, const QString& text)
    {
        fail(QStringLiteral("<%1> cannot hold \"%2\"").arg(element, text.left(40)));
        return false;
    }

    bool parseArray(PlistValue& out, int depth)
    {
        PlistValue::Array items;
        while (fReader.readNextStartElement()) {
            PlistValue item;
            if (!parseValue(item, depth + 1))
                return false;
            items.push_back(std::move(item));
        }
        // The loop ends at </array> and also on a reader error; only this check tells a complete
        // array from a broken one.
        if (fReader.hasError())
            return false;
        out = PlistValue(std::move(items));
        return true;
    }

    bool parseDictionary(PlistValue& out, int depth)
    {
        PlistValue::Dictionary entries;
        while (fReader.readNextStartElement()) {
            // Keys and values alternate, and each turn of the loop reads one pair. A value without
            // its key, as in <dict><string>a</string></dict>, stops here.
            if (fReader.name() != QLatin1String("key")) {
                fail(QStringLiteral("<dict> holds <%1> where a <key> belongs").arg(fReader.name().toString()));
                return false;
            }
            QString key;
            if (!leafText(key))
                return false;
            // False here means that </dict> came right after the key, or that the document broke
            // off.
            if (!fReader.readNextStartElement()) {
                fail(QStringLiteral("key \"%1\" has no value").arg(key));
                return false;
            }
            PlistValue value;
            if (!parseValue(value, depth + 1))
                return false;
            // A repeated key keeps its last value.
            entries[key.toStdString()] = std::move(value);
        }
        // As in parseArray, the loop's end alone does not prove that the dictionary was closed.
        if (fReader.hasError())
            return false;
        out = PlistValue(std::move(entries));
        return true;
    }

    QXmlStreamReader fReader;
};

}  // namespace

OSStatus ReadPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error)
{
    // Null with size 0 is let through, since an empty vector may have a null data(); the parser
    // then finds no root element and the result is plistCorruptErr.
    if (!bytes && size > 0)
        return paramErr;
    if (size > size_t(std::numeric_limits<int>::max())) {
        if (error)
            *error = "property list too large";
        return plistCorruptErr;
    }
    // fromRawData does not copy, so the caller's bytes must stay unchanged during the call.
    // Nothing refers to them afterwards: the parsed value holds its own strings and data.
    const QByteArray data = QByteArray::fromRawData(static_cast<const char*>(bytes), qsizetype(size));
    PlistParser parser(data);
    // Parsed into a local value, so out keeps its old content when the document is bad.
    PlistValue value;
    if (!parser.parseDocument(value)) {
        if (error)
            *error = parser.error();
        return plistCorruptErr;
    }
    out = std::move(value);
    return noErr;
}

OSStatus ReadPropertyList(const std::vector<unsigned char>& bytes, PlistValue& out, std::string* error)
{
    return ReadPropertyList(bytes.data(), bytes.size(), out, error);
}

// ---- writing --------------------------------------------------------------

namespace {

// XML 1.0 cannot carry most control characters, not even escaped; one in a
// setting would make the whole file unreadable, so it becomes U+FFFD.
QString XmlSafe(const std::string& s)
{
    QString q = QString::fromStdString(s);
    for (QChar& c : q) {
        const char16_t u = c.unicode();
        // Tab, LF and CR are the control characters XML allows. The test works on UTF-16 units and
        // leaves surrogates alone, so characters beyond U+FFFF come through as they are.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return q;
}

// XML readers turn a bare CR into LF; a character reference keeps it.
void WriteText(QXmlStreamWriter& w, const QString& text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "a", CR, "b" this writes a, then the reference, then b. The text between CRs goes
        // through writeCharacters, which escapes '<' and '&'.
        if (text[i] == QLatin1Char('\r')) {
            w.writeCharacters(text.mid(start, i - start));
            // The writer adds the '&' and ';' itself, so this comes out as &#13;.
            w.writeEntityReference(QStringLiteral("#13"));
            start = i + 1;
        }
    }
    w.writeCharacters(text.mid(start));
}

void WriteTextElement(QXmlStreamWriter& w, const QString& element, const QString& text)
{
    w.writeStartElement(element);
    WriteText(w, text);
    w.writeEndElement();
}

// The names for NaN and the infinities are among those ParseReal accepts, so they survive a write
// and a read.
QString RealText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // with a '.' in every locale. 5.0 becomes "5"; the <real> element keeps it from being read as
    // an integer.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;  // 64 bytes hold any double
    return QString::fromLatin1(buf, end - buf);
}

QString DateText(const PlistDate& date)
{
    // Rounds down before the epoch as well: -0.5 becomes -1, where a plain cast would give 0 and
    // move the date forward.
    const double secs = std::floor(date.secondsSince1970);
    // In UTC the ISO form ends in 'Z', which ParseDate requires.
    return QDateTime::fromSecsSinceEpoch(qint64(secs), Qt::UTC).toString(Qt::ISODate);
}

// Writes one value and, by recursion, everything in it. The element names must stay the ones
// parseValue knows, or a file written here could not be read back.
void WriteValue(QXmlStreamWriter& w, const PlistValue& v)
{
    switch (v.type()) {
    case PlistValue::Type::String:
        // Strings and dictionary keys hold arbitrary text, so these two go through XmlSafe and
        // WriteText. The other leaves are built from digits, fixed words or Base64 and need
        // neither.
        WriteTextElement(w, QStringLiteral("string"), XmlSafe(*v.asString()));
        break;
    case PlistValue::Type::Integer:
        w.writeTextElement(QStringLiteral("integer"), QString::number(*v.asInteger()));
        break;
    case PlistValue::Type::Real:
        w.writeTextElement(QStringLiteral("real"), RealText(*v.asReal()));
        break;
    case PlistValue::Type::Boolean:
        // The element's name is the value; parseValue refuses any text inside it.
        w.writeEmptyElement(*v.asBoolean() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case PlistValue::Type::Data: {
        const auto& d = *v.asData();
        const QByteArray raw(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(raw.toBase64()));
        break;
    }
    case PlistValue::Type::Date:
        w.writeTextElement(QStringLiteral("date"), DateText(*v.asDate()));
        break;
    case PlistValue::Type::Array:
        w.writeStartElement(QStringLiteral("array"));
        for (const PlistValue& item : *v.asArray())
            WriteValue(w, item);
        w.writeEndElement();
        break;
    case PlistValue::Type::Dictionary:
        w.writeStartElement(QStringLiteral("dict"));
        for (const auto& [key, item] : *v.asDictionary()) {
            // Each key comes directly before its value, the order parseDictionary depends on.
            WriteTextElement(w, QStringLiteral("key"), XmlSafe(key));
            WriteValue(w, item);
        }
        w.writeEndElement();
        break;
    }
}

}  // namespace

std::vector<unsigned char> WritePropertyList(const PlistValue& value)
{
    QByteArray out;
    {
        // The inner block ends the writer's life before out is copied below.
        QXmlStreamWriter w(&out);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(-1);  // one tab a level
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("plist"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        WriteValue(w, value);
        w.writeEndElement();
        w.writeEndDocument();
    }
    return std::vector<unsigned char>(out.begin(), out.end());
}

// ---- files ----------------------------------------------------------------

OSStatus ReadFileBytes(const std::string& path, std::vector<unsigned char>& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (path.empty() || !fs::exists(st))
        return fnfErr;
    // Checked before opening, because opening a named pipe could wait for a writer without end.
    // status follows symbolic links, so a link to a regular file is read like the file.
    if (!fs::is_regular_file(st))
        return paramErr;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return permErr;
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state shows a short
    // read. out is assigned after this check and stays unchanged on every error.
    if (file.error() != QFileDevice::NoError)
        return ioErr;
    out.assign(data.begin(), data.end());
    return noErr;
}

OSStatus WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    namespace fs = std::filesystem;
    if (path.empty() || (!data && size > 0))
        return paramErr;
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    // Tested before QSaveFile is opened so that a missing folder has its own status instead of
    // wrPermErr. A bare file name has an empty parent and means the current folder.
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return dirNFErr;
    if (fs::is_directory(path, ec))
        return paramErr;
    // QSaveFile writes to a temporary file beside the target and puts it in place only at
    // commit(), so a failure before then cannot leave a half-written file at path.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return wrPermErr;
    // A short write, as on a full disk, counts as a failure too.
    const bool written = file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    if (!written || sAtomicWriteFault) {
        // Drops the temporary file; the old file is untouched.
        file.cancelWriting();
        file.commit();
        return dskFulErr;
    }
    // commit() flushes to disk, then renames over the old file.
    return file.commit() ? noErr : ioErr;
}

// Stays in force until called with false, and affects every writer that uses WriteFileAtomically,
// PdfContext::Finish and the preference domains included.
void SetAtomicWriteFaultForTesting(bool fail)
{
    sAtomicWriteFault = fail;
}

OSStatus ReadPropertyListFile(const std::string& path, PlistValue& out, std::string* error)
{
    std::vector<unsigned char> bytes;
    // A file error returns here without touching error; that text is set only when the bytes were
    // read but did not parse.
    if (OSStatus err = ReadFileBytes(path, bytes))
        return err;
    return ReadPropertyList(bytes, out, error);
}

OSStatus WritePropertyListFile(const std::string& path, const PlistValue& value)
{
    // The whole list is built in memory before the file is touched.
    const std::vector<unsigned char> bytes = WritePropertyList(value);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace toolbox
