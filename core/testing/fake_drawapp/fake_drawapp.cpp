// Nothing but a name: see CMakeLists.txt.
extern "C" __attribute__((visibility("default"))) int KmfFakeDrawAppMarker()
{
    return 1;
}
