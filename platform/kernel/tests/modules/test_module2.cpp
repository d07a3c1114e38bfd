// A second, independent module for the loader tests.
#define KV_TEST_EXPORT __attribute__((visibility("default")))

extern "C" KV_TEST_EXPORT int KvTestOtherValue()
{
    return 99;
}
