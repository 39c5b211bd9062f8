// Has the filter library's file name and none of its entry points.
extern "C" int vx_fake_filter_library()
{
    return 0;
}
