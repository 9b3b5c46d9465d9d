// Time-zone offsets on QTimeZone.
#include "toolbox/TimeZones.h"

#include <QDateTime>
#include <QTimeZone>

namespace toolbox {

std::optional<int32_t> ZoneOffsetFromUtc(const std::string& ianaZone, int64_t unixSeconds)
{
    const QTimeZone zone(QByteArray::fromStdString(ianaZone));
    if (!zone.isValid())
        return std::nullopt;
    // The offset is the one in force at that moment, daylight saving included: America/New_York
    // gives -18000 in January and -14400 in July. An unknown name has already left above with
    // nullopt.
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC));
}

int32_t LocalOffsetFromUtc(int64_t unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::LocalTime).offsetFromUtc();
}

int64_t CurrentUnixTime()
{
    return QDateTime::currentSecsSinceEpoch();
}

}  // namespace toolbox
