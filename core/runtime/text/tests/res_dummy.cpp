// An empty shared object that the language loader tests copy under the names
// of resource libraries.
extern "C" __attribute__((visibility("default"))) int KmfResDummy()
{
    return 1;
}
