/* A test external that loads but offers neither "ext_main" nor "main". */
extern "C" int zovtest_noentry_value(void)
{
    return 7;
}
