/* Offscreen OpenGL contexts: what is drawn reaches the native image top row first at each
   synchronisation, what the CPU writes reaches the framebuffer before the next OpenGL call,
   the format is fixed, the current record is the thread's own, and two threads draw into two
   sketches at once. */
#include <gtest/gtest.h>

#include <EGL/egl.h>
// Must come before the two GL headers: it makes them declare the prototypes of the newer entry
// points, such as glGetFramebufferAttachmentParameteriv, which is called directly below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <thread>

#include "graphics/sketch/glcontext.h"
#include "kernel/consolesink.h"
#include "sketchtest.h"
#include "testconsole.h"

namespace {

using zovtest::Bgra;
using zovtest::nativeImage;
using zovtest::pixel;

// Holds a context for the length of a scope. In these tests it is declared after the image it
// draws into, so it is destroyed first and the record never outlives its target.
struct Context {
    explicit Context(t_sketch_native_image *target, t_atom_long flags = SKETCH_CONTEXT_DEPTH)
    {
        // The call reads and writes this array: 77 is found again in the record's request field,
        // and the 5 is there so that the 0 coming back in its place shows up as a change.
        t_atom_long request[4] = {flags, 77, 5, 0};
        record = sketch_create_context(target, request);
        // Kept in a member because the array ends with the constructor.
        third = request[2];
    }
    ~Context() { sketch_destroy_context(record); }
    t_sketch_context *record = nullptr;
    // Starts at -1, so it can't be mistaken for the 0 that the first test expects.
    t_atom_long third = -1;
};

/* Clears the top half of the picture (OpenGL's upper rows) to the colour. */
void clearTopHalf(int width, int height, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom, so the box starts at height / 2 and reaches the top
    // edge. An odd height gives the extra row to the cleared part: with 5 rows it starts at 2 and
    // covers 3, which are image rows 0 to 2.
    glScissor(0, height / 2, width, height - height / 2);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor, so leaving it on would confine later whole-picture clears to the
    // top half.
    glDisable(GL_SCISSOR_TEST);
}

using GLContextTest = zovtest::OpenGLTest;

TEST_F(GLContextTest, DrawingReachesTheImageTopRowFirstAtEachFinish)
{
    auto image = nativeImage(6, 4);
    // Gives the memory a known value that neither clear below produces, so that the check before
    // the finish can tell whether OpenGL's pixels arrived early.
    sketch_native_image_clearchar(image.get(), 0, 0, 0, 0);
    Context c(image.get());
    ASSERT_NE(c.record, nullptr);
    EXPECT_EQ(sketch_getcontext_sys(), c.record);
    EXPECT_EQ(c.record->target, image.get());
    EXPECT_EQ(c.record->target2, image.get());
    EXPECT_EQ(c.record->request, 77);
    EXPECT_EQ(c.third, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    clearTopHalf(6, 4, 1, 0, 0);
    EXPECT_EQ(pixel(image.get(), 0, 0), (Bgra{0, 0, 0, 0})) << "nothing before the finish";
    zov::sketch::finishInto(c.record);
    EXPECT_EQ(pixel(image.get(), 0, 0), (Bgra{0, 0, 255, 255})) << "red on top";
    EXPECT_EQ(pixel(image.get(), 5, 1), (Bgra{0, 0, 255, 255}));
    // Image row 3 is OpenGL's row 0, outside the scissored clear. Without the row reversal, red
    // and blue would change places.
    EXPECT_EQ(pixel(image.get(), 5, 3), (Bgra{255, 0, 0, 255})) << "blue below";
}

TEST_F(GLContextTest, CpuWritesAreUploadedBeforeTheNextOpenGLCall)
{
    auto image = nativeImage(5, 5);
    Context c(image.get());
    ASSERT_NE(c.record, nullptr);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Brings the white into memory first, so that the CPU's single pixel is written over an
    // up-to-date picture.
    zov::sketch::finishInto(c.record);
    sketch_native_image_setpixelfloat(image.get(), 1, 0, 0, 1, 0, 1);
    // Direct writes to the image are announced here, and the context is set again before OpenGL
    // draws, so that the upload comes ahead of the point.
    zov::sketch::memoryWritten(c.record);
    sketch_setcontext_sys(c.record);
    // A point drawn elsewhere by OpenGL leaves the CPU's pixel standing.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is now one pixel, so (3.5, 0.5) is the centre of column 3 in OpenGL's bottom row,
    // which is image row 4.
    glOrtho(0, 5, 0, 5, -1, 1);
    glColor4f(0, 0, 1, 1);
    glBegin(GL_POINTS);
    glVertex2f(3.5f, 0.5f); // bottom row, x 3
    glEnd();
    zov::sketch::finishInto(c.record);
    EXPECT_EQ(pixel(image.get(), 1, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(pixel(image.get(), 3, 4), (Bgra{255, 0, 0, 255}));
    // Also guards the row order of the upload: turned upside down, the green pixel from row 0
    // would land here.
    EXPECT_EQ(pixel(image.get(), 1, 4), (Bgra{255, 255, 255, 255}));

    // OpenGL's drawing since the last read is read before the CPU looks.
    sketch_setcontext_sys(c.record);
    // With 5 rows this covers image rows 0 to 2, so the green pixel at (1, 0) must turn black once
    // the picture is read back.
    clearTopHalf(5, 5, 0, 0, 0);
    zov::sketch::beforeCpuAccess(c.record);
    EXPECT_EQ(pixel(image.get(), 1, 0), (Bgra{0, 0, 0, 255}));
}

TEST_F(GLContextTest, EveryContextHasEightBitColourAndSixteenBitDepth)
{
    // One round asks for nothing and one for depth and quality together; both must end with the
    // same format.
    for (t_atom_long flags : {t_atom_long(0), t_atom_long(SKETCH_CONTEXT_DEPTH | SKETCH_CONTEXT_QUALITY)}) {
        SCOPED_TRACE(flags);
        auto image = nativeImage(8, 8);
        Context c(image.get(), flags);
        ASSERT_NE(c.record, nullptr);
        GLint depth = 0, red = 0, alpha = 0;
        // These attachment names are valid only while a framebuffer object is bound, so the
        // queries also rely on the new context having left its own bound.
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
        EXPECT_EQ(depth, 16);
        EXPECT_EQ(red, 8);
        EXPECT_EQ(alpha, 8);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 8);
        EXPECT_EQ(viewport[3], 8);
    }
}

TEST_F(GLContextTest, TheCurrentRecordFollowsCreationSettingAndDestruction)
{
    auto a = nativeImage(4, 4), b = nativeImage(4, 4);
    Context first(a.get());
    // Creating a context makes it current, displacing the first one.
    t_sketch_context *second = sketch_create_context(b.get(), nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sketch_getcontext_sys(), second);
    const EGLContext openGL = eglGetCurrentContext();
    EXPECT_EQ(sketch_setcontext_sys(nullptr), 1);
    EXPECT_EQ(sketch_getcontext_sys(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), openGL) << "null leaves OpenGL's context as it was";
    EXPECT_EQ(sketch_setcontext_sys(second), 1);
    EXPECT_EQ(sketch_destroy_context(second), 1);
    // Destroying the current record leaves none current; it doesn't fall back to the first
    // context, which is still alive.
    EXPECT_EQ(sketch_getcontext_sys(), nullptr);
    EXPECT_EQ(sketch_destroy_context(nullptr), 1);
    sketch_setcontext_sys(first.record);
    EXPECT_EQ(sketch_getcontext_sys(), first.record);
    std::thread([] { EXPECT_EQ(sketch_getcontext_sys(), nullptr) << "another thread has its own"; }).join();
}

TEST_F(GLContextTest, TargetsWithoutMemoryGetNoContext)
{
    EXPECT_EQ(sketch_create_context(nullptr, nullptr), nullptr);
    t_sketch_native_image empty{};
    EXPECT_EQ(sketch_create_context(&empty, nullptr), nullptr);
    const auto lines = zovtest::consoleTexts();
    // Both calls fail but only one line is expected: an image without memory is refused silently.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "sketch_create_context: NULL target");
}

TEST_F(GLContextTest, TwoThreadsDrawIntoTwoSketchesAtOnce)
{
    // Each thread makes, uses and destroys its own image and context; only the result slot belongs
    // to the caller.
    auto draw = [](float red, Bgra *seen) {
        auto image = nativeImage(16, 16);
        Context c(image.get());
        ASSERT_NE(c.record, nullptr);
        for (int round = 0; round < 50; ++round) {
            zov::sketch::ContextScope scope(c.record);
            glClearColor(red, 0, 1 - red, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            zov::sketch::finishInto(c.record);
            *seen = pixel(image.get(), 7, 7);
            // Stops at the first wrong colour and leaves it in the slot, so a single bad round out
            // of fifty still fails the comparison after the joins.
            if (*seen != Bgra{static_cast<unsigned char>(255 * (1 - red)), 0, static_cast<unsigned char>(255 * red), 255})
                return;
        }
    };
    Bgra one{}, two{};
    std::thread a(draw, 1.0f, &one), b(draw, 0.0f, &two);
    // The slots are plain variables written by the threads, so they may be read only after both
    // joins.
    a.join();
    b.join();
    EXPECT_EQ(one, (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(two, (Bgra{255, 0, 0, 255}));
}

} // namespace
