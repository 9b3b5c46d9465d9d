// A library that exports a function, but not the entry point.
extern "C" __attribute__((visibility("default"))) int InitializeSomethingElse()
{
    return 0;
}
