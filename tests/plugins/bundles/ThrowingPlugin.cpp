// An entry point that throws: the host counts it as a failure.
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) short InitializeVTLPlugin(void*, void*)
{
    throw std::runtime_error("the throwing plug-in refuses to start");
}
