// Needs a function nobody defines: it must not load at all.
extern "C" int VantrelFunctionThatDoesNotExist(int);

extern "C" __attribute__((visibility("default"))) short InitializeVTLPlugin(void*, void*)
{
    return short(VantrelFunctionThatDoesNotExist(1));
}
