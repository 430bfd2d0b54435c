/* The suite's entry: one QApplication for every test, on the offscreen platform unless another
   is asked for, so the window tests need no display. */
#include <gtest/gtest.h>

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
/* Qt 5.15's offscreen platform never frees its screen. Its allocations are made in Qt code built
   without frame pointers, so the short stacks end in Qt frames any leak might share; full stacks
   reach the plugin, and the suppression names it alone. Built in, so that the test listing the
   build runs is suppressed too (scripts/sanitizers/lsan.supp names it for the sanitizer stage). */
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char *__lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
#endif

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
