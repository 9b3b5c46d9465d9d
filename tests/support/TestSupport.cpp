#include "tests/support/TestSupport.h"

#include "toolbox/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

void EnsureApplication()
{
    toolbox::InitApplication();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    EnsureApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

std::string FixturePath(const std::string& name)
{
    return std::string(VANTREL_TEST_FIXTURES) + "/" + name;
}

}  // namespace testsupport
