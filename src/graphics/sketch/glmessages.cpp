/* The sketch's OpenGL pass-through: one message per fixed-function call, its atoms read into
   the call's arguments by shared readers (enumerations by word or small integer), pixel sizes
   doubled while supersampling is in force, and texture binding from an image object.

   "glfog" sets the fog mode to GL_FOG_MODE and its number to GL_FOG_DENSITY ("exp", "exp2")
   or GL_FOG_END ("linear"). A texture beyond GL_MAX_TEXTURE_SIZE is not made: the report
   carries OpenGL's error and the old texture stays. */

#include "graphics/sketch/sketchdrawing.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "graphics/sketch/sketchdrawing.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

using zov::sketch::CommandScope;

// One row of a word table: a message word and the OpenGL enumeration it stands for. The readers
// below search such rows from first to last.
struct Word {
    const char *word;
    GLenum value;
};

// Compares symbol pointers, not text: gensym returns one symbol per distinct string, so equal
// words share an address. The range is half open, and the first matching row wins.
GLenum valueOfWord(t_symbol *s, const Word *first, const Word *last, GLenum fallback)
{
    for (const Word *w = first; w != last; ++w)
        if (s == gensym(w->word))
            return w->value;
    return fallback;
}

/* The value of atom i's word in the list, else the fallback; an integer atom indexes
   integerForms when given. */
GLenum enumOf(long ac, const t_atom *av, long i, std::initializer_list<Word> words, GLenum fallback,
              std::initializer_list<GLenum> integerForms = {})
{
    // A missing atom is not an error: messages may leave off trailing arguments, and the caller's
    // fallback then becomes the argument.
    if (i >= ac || !av)
        return fallback;
    // Numbers are handled before words. A float goes through atom_getlong as well, so it acts as
    // an index just like an integer.
    if (atom_gettype(av + i) == ATOM_LONG || atom_gettype(av + i) == ATOM_FLOAT) {
        const t_atom_long n = atom_getlong(av + i);
        // The sign is tested before the cast to size_t, because a negative number would turn into
        // a huge index. With no integerForms the size is 0, so a number ends at the fallback.
        if (n >= 0 && static_cast<size_t>(n) < integerForms.size())
            return integerForms.begin()[n];
        return fallback;
    }
    // An unknown word gives the same fallback as a missing atom, so a caller that must tell the
    // two apart has to test ac itself, as blendAtom does.
    return valueOfWord(atom_getsym(av + i), words.begin(), words.end(), fallback);
}

// The rows stand in the same order as the integer forms in blendAtom, so "src_alpha" and 6 mean
// the same factor. A row added here needs its partner there.
const std::initializer_list<Word> kBlendWords = {{"zero", GL_ZERO},
                                                 {"one", GL_ONE},
                                                 {"dst_color", GL_DST_COLOR},
                                                 {"src_color", GL_SRC_COLOR},
                                                 {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
                                                 {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
                                                 {"src_alpha", GL_SRC_ALPHA},
                                                 {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
                                                 {"dst_alpha", GL_DST_ALPHA},
                                                 {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
                                                 {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE}};

// Reads one blend factor and separates two cases: an absent atom gives the caller's default, while
// an unknown word or an index outside 0 to 10 gives GL_ZERO.
GLenum blendAtom(long ac, const t_atom *av, long i, GLenum missing)
{
    if (i >= ac)
        return missing;
    std::initializer_list<GLenum> forms = {GL_ZERO,
                                           GL_ONE,
                                           GL_DST_COLOR,
                                           GL_SRC_COLOR,
                                           GL_ONE_MINUS_DST_COLOR,
                                           GL_ONE_MINUS_SRC_COLOR,
                                           GL_SRC_ALPHA,
                                           GL_ONE_MINUS_SRC_ALPHA,
                                           GL_DST_ALPHA,
                                           GL_ONE_MINUS_DST_ALPHA,
                                           GL_SRC_ALPHA_SATURATE};
    return enumOf(ac, av, i, kBlendWords, GL_ZERO, forms);
}

// Accepts "light3" or 3 for GL_LIGHT3. An unknown word, or a number outside 0 to 7, selects
// GL_LIGHT0.
GLenum lightAtom(long ac, const t_atom *av, long i)
{
    return enumOf(ac, av, i,
                  {{"light0", GL_LIGHT0},
                   {"light1", GL_LIGHT1},
                   {"light2", GL_LIGHT2},
                   {"light3", GL_LIGHT3},
                   {"light4", GL_LIGHT4},
                   {"light5", GL_LIGHT5},
                   {"light6", GL_LIGHT6},
                   {"light7", GL_LIGHT7}},
                  GL_LIGHT0, {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7});
}

// Accepts "clip_plane2" or 2 for GL_CLIP_PLANE2. Input that matches neither form selects
// GL_CLIP_PLANE0.
GLenum clipPlaneAtom(long ac, const t_atom *av, long i)
{
    return enumOf(ac, av, i,
                  {{"clip_plane0", GL_CLIP_PLANE0},
                   {"clip_plane1", GL_CLIP_PLANE1},
                   {"clip_plane2", GL_CLIP_PLANE2},
                   {"clip_plane3", GL_CLIP_PLANE3},
                   {"clip_plane4", GL_CLIP_PLANE4},
                   {"clip_plane5", GL_CLIP_PLANE5}},
                  GL_CLIP_PLANE0,
                  {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5});
}

// Both faces are the fallback, so "front_and_back" needs no row of its own. The integers follow
// their own order: 0 and 3 mean both faces, 1 the back, 2 the front.
GLenum materialFaceAtom(long ac, const t_atom *av, long i)
{
    return enumOf(ac, av, i, {{"front", GL_FRONT}, {"back", GL_BACK}}, GL_FRONT_AND_BACK,
                  {GL_FRONT_AND_BACK, GL_BACK, GL_FRONT, GL_FRONT_AND_BACK});
}

// Differs from materialFaceAtom in its default: a missing or unknown face means the back.
// "front_and_back" therefore needs a row here, and the integer 0 means the back rather than both
// faces.
GLenum cullFaceAtom(long ac, const t_atom *av, long i)
{
    return enumOf(ac, av, i, {{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}},
                  GL_BACK, {GL_BACK, GL_BACK, GL_FRONT, GL_FRONT_AND_BACK});
}

// "ambient_and_diffuse" has no row and arrives through the fallback; callers pass that word as
// their default for a missing atom. A misspelt parameter ends there too.
GLenum materialParamSym(t_symbol *s)
{
    const Word words[] = {{"ambient", GL_AMBIENT},
                          {"diffuse", GL_DIFFUSE},
                          {"specular", GL_SPECULAR},
                          {"emission", GL_EMISSION},
                          {"shininess", GL_SHININESS}};
    return valueOfWord(s, std::begin(words), std::end(words), GL_AMBIENT_AND_DIFFUSE);
}

// The words are the light parameters of glLightfv. An unknown one is taken as "ambient", so a
// misspelt word changes the light's ambient colour instead of being refused.
GLenum lightParamSym(t_symbol *s)
{
    const Word words[] = {{"ambient", GL_AMBIENT},
                          {"diffuse", GL_DIFFUSE},
                          {"specular", GL_SPECULAR},
                          {"position", GL_POSITION},
                          {"spot_direction", GL_SPOT_DIRECTION},
                          {"spot_exponent", GL_SPOT_EXPONENT},
                          {"spot_cutoff", GL_SPOT_CUTOFF},
                          {"constant_attenuation", GL_CONSTANT_ATTENUATION},
                          {"linear_attenuation", GL_LINEAR_ATTENUATION},
                          {"quadratic_attenuation", GL_QUADRATIC_ATTENUATION}};
    return valueOfWord(s, std::begin(words), std::end(words), GL_AMBIENT);
}

// Maps a word to a capability for glEnable and glDisable. "texture" means the two-dimensional
// texture target, the one glbindtexture uploads to.
GLenum capabilitySym(t_symbol *s)
{
    static const Word words[] = {{"fog", GL_FOG},
                                 {"lighting", GL_LIGHTING},
                                 {"texture", GL_TEXTURE_2D},
                                 {"line_stipple", GL_LINE_STIPPLE},
                                 {"polygon_stipple", GL_POLYGON_STIPPLE},
                                 {"cull_face", GL_CULL_FACE},
                                 {"alpha_test", GL_ALPHA_TEST},
                                 {"blend", GL_BLEND},
                                 {"index_logic_op", GL_INDEX_LOGIC_OP},
                                 {"color_logic_op", GL_COLOR_LOGIC_OP},
                                 {"dither", GL_DITHER},
                                 {"stencil_test", GL_STENCIL_TEST},
                                 {"depth_test", GL_DEPTH_TEST},
                                 {"clip_plane0", GL_CLIP_PLANE0},
                                 {"clip_plane1", GL_CLIP_PLANE1},
                                 {"clip_plane2", GL_CLIP_PLANE2},
                                 {"clip_plane3", GL_CLIP_PLANE3},
                                 {"clip_plane4", GL_CLIP_PLANE4},
                                 {"clip_plane5", GL_CLIP_PLANE5},
                                 {"light0", GL_LIGHT0},
                                 {"light1", GL_LIGHT1},
                                 {"light2", GL_LIGHT2},
                                 {"light3", GL_LIGHT3},
                                 {"light4", GL_LIGHT4},
                                 {"light5", GL_LIGHT5},
                                 {"light6", GL_LIGHT6},
                                 {"light7", GL_LIGHT7},
                                 {"texture_gen_s", GL_TEXTURE_GEN_S},
                                 {"texture_gen_t", GL_TEXTURE_GEN_T},
                                 {"texture_gen_r", GL_TEXTURE_GEN_R},
                                 {"texture_gen_q", GL_TEXTURE_GEN_Q},
                                 {"point_smooth", GL_POINT_SMOOTH},
                                 {"line_smooth", GL_LINE_SMOOTH},
                                 {"polygon_smooth", GL_POLYGON_SMOOTH},
                                 {"scissor_test", GL_SCISSOR_TEST},
                                 {"color_material", GL_COLOR_MATERIAL},
                                 {"normalize", GL_NORMALIZE},
                                 {"auto_normal", GL_AUTO_NORMAL},
                                 {"polygon_offset_point", GL_POLYGON_OFFSET_POINT},
                                 {"polygon_offset_line", GL_POLYGON_OFFSET_LINE},
                                 {"polygon_offset_fill", GL_POLYGON_OFFSET_FILL}};
    // The 0 marks an unknown word. glenable and gldisable test for it and make no OpenGL call, so
    // no error is left behind.
    return valueOfWord(s, std::begin(words), std::end(words), 0);
}

// The reader for arguments that have no integer form: it looks up words without the index step of
// enumOf. Use enumOf where numbers should be accepted too.
GLenum wordOf(long ac, const t_atom *av, long i, std::initializer_list<Word> words, GLenum fallback)
{
    return valueOfWord(i < ac && av ? atom_getsym(av + i) : gensym(""), words.begin(), words.end(), fallback);
}

// Checks the atom's type, so a number in a word's place gives the fallback symbol just as a
// missing atom does.
t_symbol *symbolAt(long ac, const t_atom *av, long i, const char *fallback)
{
    return i < ac && av && atom_gettype(av + i) == ATOM_SYMBOL ? atom_getsym(av + i) : gensym(fallback);
}

// A missing number counts as 0. Handlers built on this reader need no check of ac, but a short
// message passes zeros on to OpenGL.
float floatAt(long ac, const t_atom *av, long i)
{
    return i < ac && av ? static_cast<float>(atom_getfloat(av + i)) : 0.0f;
}
GLint intAt(long ac, const t_atom *av, long i, GLint fallback = 0)
{
    if (i >= ac || !av)
        return fallback;
    const t_atom_long v = atom_getlong(av + i);
    // Clamped while still wide, before the narrowing to GLint: 2^40 becomes 1073741824 (2^30),
    // where a plain cast would keep just the low bits and give 0.
    return static_cast<GLint>(std::clamp<t_atom_long>(v, -(t_atom_long(1) << 30), t_atom_long(1) << 30));
}

bool doubled(const t_sketch *x) { return zov::sketch::supersampledSketch(x); }

/* ---- the messages ---- */

using Handler = void (*)(t_sketch *, long, t_atom *);

// Opens a primitive and leaves the sketch's context current, so the glvertex, glnormal and
// gltexcoord messages that follow can call OpenGL directly. It runs without inContext, hence its
// own test of x->context.
void glbegin(t_sketch *x, long ac, t_atom *av)
{
    if (!x->context)
        return;
    sketch_enforcecontext(x);
    // OpenGL refuses a glBegin inside another, so a primitive still open is ended first. Two
    // "glbegin" messages in a row thus give two primitives, not an error.
    if (x->primitiveopen)
        glEnd();
    // GL_LINES is set before the reader runs, so it remains the primitive if the reader leaves
    // prim alone.
    GLenum prim = GL_LINES;
    glprim_atom_read(&prim, 0, ac, av);
    glBegin(prim);
    // Records the open primitive on the sketch; the next "glbegin" reads it to decide whether a
    // glEnd is due.
    x->primitiveopen = 1;
}

void glend(t_sketch *x, long, t_atom *) { sketch_glend(x); }

void glvertex(t_sketch *x, long ac, t_atom *av)
{
    float p[3];
    point_3d_atom_read(p, 0, ac, av);
    // The pen moves even when no primitive is open; the test below guards just the OpenGL call. A
    // "glvertex" outside a primitive therefore still changes the sketch's position.
    std::copy(p, p + 3, x->pen);
    if (zov::sketch::insidePrimitive(x))
        glVertex3fv(p);
}
void glnormal(t_sketch *x, long ac, t_atom *av)
{
    float n[3];
    point_3d_atom_read(n, 0, ac, av);
    // Outside a primitive the normal is dropped. This message goes through asIs, which makes no
    // context current, so the call relies on the one "glbegin" left in place.
    if (zov::sketch::insidePrimitive(x))
        glNormal3fv(n);
}
void gltexcoord(t_sketch *x, long ac, t_atom *av)
{
    float t[2];
    point_2d_atom_read(t, 0, ac, av);
    // The same guard as in glnormal: without an open primitive the sketch's context may not be
    // current, and the coordinate is dropped.
    if (zov::sketch::insidePrimitive(x))
        glTexCoord2fv(t);
}

// Sets OpenGL's current colour and keeps a copy in x->colour. Alpha is optional: "glcolor 1 0 0"
// stores 1, 0, 0, 1.
void glcolor(t_sketch *x, long ac, t_atom *av)
{
    float c[4];
    point_4d_atom_read(c, 0, ac, av);
    // Must come after the read, which fills c, and before the copy into x->colour, so that the
    // stored colour is opaque when no alpha was sent.
    if (ac < 4)
        c[3] = 1;
    std::copy(c, c + 4, x->colour);
    // The three-component call makes OpenGL set alpha to 1 itself, which agrees with the c[3]
    // stored above.
    if (ac >= 4)
        glColor4fv(c);
    else
        glColor3fv(c);
    // With lighting on, OpenGL takes surface colour from the material, so the colour is written
    // there as well. glMaterialfv is one of the calls allowed between glBegin and glEnd, so this
    // also works per vertex.
    if (x->colormaterial) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    }
}

// With no atoms this is ordinary transparency: source alpha against one minus source alpha. The
// two factors default separately, so one atom changes the source factor and keeps the usual
// destination factor.
void glblendfunc(t_sketch *, long ac, t_atom *av)
{
    glBlendFunc(blendAtom(ac, av, 0, GL_SRC_ALPHA), blendAtom(ac, av, 1, GL_ONE_MINUS_SRC_ALPHA));
}

// One word clears one buffer. Without a word, or with an unknown one, colour and depth are cleared
// together, as at the start of a frame.
void glclear(t_sketch *, long ac, t_atom *av)
{
    glClear(wordOf(ac, av, 0,
                   {{"color", GL_COLOR_BUFFER_BIT},
                    {"depth", GL_DEPTH_BUFFER_BIT},
                    {"stencil", GL_STENCIL_BUFFER_BIT},
                    {"accum", GL_ACCUM_BUFFER_BIT}},
                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

void glclearcolor(t_sketch *, long ac, t_atom *av)
{
    float c[4];
    point_4d_atom_read(c, 0, ac, av);
    glClearColor(c[0], c[1], c[2], c[3]);
}
void glcleardepth(t_sketch *, long ac, t_atom *av) { glClearDepth(floatAt(ac, av, 0)); }

// Atom 0 names the plane and atoms 1 to 4 hold its equation, widened because glClipPlane takes
// doubles. OpenGL transforms the equation by the modelview matrix in force now, so later matrix
// changes do not move the plane.
void glclipplane(t_sketch *, long ac, t_atom *av)
{
    float e[4];
    point_4d_atom_read(e, 1, ac, av);
    const GLdouble equation[4] = {e[0], e[1], e[2], e[3]};
    glClipPlane(clipPlaneAtom(ac, av, 0), equation);
}

void glcolormask(t_sketch *, long ac, t_atom *av)
{
    float m[4];
    point_4d_atom_read(m, 0, ac, av);
    // Any nonzero number lets that channel be written; the order is red, green, blue, alpha.
    glColorMask(m[0] != 0, m[1] != 0, m[2] != 0, m[3] != 0);
}

// Chooses which material parameter follows the current colour. It touches OpenGL's state alone;
// tracking still has to be switched on with "glenable color_material", and x->colormaterial, which
// glcolor tests, is not changed.
void glcolormaterial(t_sketch *, long ac, t_atom *av)
{
    glColorMaterial(materialFaceAtom(ac, av, 0), materialParamSym(symbolAt(ac, av, 1, "ambient_and_diffuse")));
}
void glcullface(t_sketch *, long ac, t_atom *av) { glCullFace(cullFaceAtom(ac, av, 0)); }
GLboolean byteAt(long ac, const t_atom *av)
{
    // Keeps the low eight bits of the number: 1 gives 1, but 256 gives 0 and so counts as false. A
    // missing atom is false as well.
    return static_cast<GLboolean>(ac > 0 && av ? static_cast<uint8_t>(atom_getlong(av)) : 0);
}
void gldepthmask(t_sketch *, long ac, t_atom *av) { glDepthMask(byteAt(ac, av)); }
void gledgeflag(t_sketch *, long ac, t_atom *av) { glEdgeFlag(byteAt(ac, av)); }
void gldepthrange(t_sketch *, long ac, t_atom *av) { glDepthRange(floatAt(ac, av, 0), floatAt(ac, av, 1)); }

void glenable(t_sketch *, long ac, t_atom *av)
{
    if (const GLenum cap = capabilitySym(symbolAt(ac, av, 0, "")))
        glEnable(cap);
}
void gldisable(t_sketch *, long ac, t_atom *av)
{
    if (const GLenum cap = capabilitySym(symbolAt(ac, av, 0, "")))
        glDisable(cap);
}

void glfinish(t_sketch *x, long, t_atom *)
{
    // The primitive is closed first, because OpenGL refuses glFinish, like glFlush below, between
    // glBegin and glEnd.
    sketch_glend(x);
    glFinish();
}
void glflush(t_sketch *x, long, t_atom *)
{
    sketch_glend(x);
    glFlush();
}

// One number serves all three modes, and the mode decides where it goes: "exp 0.05" sets the
// density to 0.05, "linear 10" sets the end distance to 10. The fog's start distance is left as it
// was.
void glfog(t_sketch *, long ac, t_atom *av)
{
    const GLenum mode = wordOf(ac, av, 0, {{"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}}, GL_LINEAR);
    glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
    glFogf(mode == GL_LINEAR ? GL_FOG_END : GL_FOG_DENSITY, floatAt(ac, av, 1));
}

// Multiplies the current matrix, so "glmatrixmode projection" normally comes first. A missing near
// or far distance counts as 0, which OpenGL refuses, and the matrix then stays unchanged.
void glfrustum(t_sketch *, long ac, t_atom *av)
{
    glFrustum(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3), floatAt(ac, av, 4),
              floatAt(ac, av, 5));
}

// Both arguments fall back to 0, which is no hint target and no hint mode: OpenGL records an
// invalid enumeration and changes nothing.
void glhint(t_sketch *, long ac, t_atom *av)
{
    glHint(wordOf(ac, av, 0,
                  {{"perspective_correction", GL_PERSPECTIVE_CORRECTION_HINT},
                   {"point_smooth", GL_POINT_SMOOTH_HINT},
                   {"line_smooth", GL_LINE_SMOOTH_HINT},
                   {"polygon_smooth", GL_POLYGON_SMOOTH_HINT},
                   {"fog", GL_FOG_HINT}},
                  0),
           wordOf(ac, av, 1, {{"dont_care", GL_DONT_CARE}, {"fastest", GL_FASTEST}, {"nicest", GL_NICEST}}, 0));
}

// Four values are read whichever word comes first: the ambient colour uses all four, while
// "local_viewer" and "two_side" use the first one as a flag.
void gllightmodel(t_sketch *, long ac, t_atom *av)
{
    float v[4];
    point_4d_atom_read(v, 1, ac, av);
    glLightModelfv(wordOf(ac, av, 0,
                          {{"ambient", GL_LIGHT_MODEL_AMBIENT},
                           {"local_viewer", GL_LIGHT_MODEL_LOCAL_VIEWER},
                           {"two_side", GL_LIGHT_MODEL_TWO_SIDE}},
                          GL_LIGHT_MODEL_AMBIENT),
                   v);
}

// The atoms are light, parameter, then up to four values. OpenGL transforms "position" and
// "spot_direction" by the modelview matrix at this call, so send them after the view is set up.
void gllight(t_sketch *, long ac, t_atom *av)
{
    float v[4];
    point_4d_atom_read(v, 2, ac, av);
    glLightfv(lightAtom(ac, av, 0), lightParamSym(symbolAt(ac, av, 1, "ambient")), v);
}

void gllinestipple(t_sketch *, long ac, t_atom *av)
{
    // The defaults are factor 1 and pattern 240, binary 11110000: of every sixteen fragments,
    // numbers 4 to 7 are drawn. The pattern is cut to its low sixteen bits, the width
    // glLineStipple takes.
    glLineStipple(intAt(ac, av, 0, 1), static_cast<GLushort>(static_cast<uint32_t>(intAt(ac, av, 1, 240))));
}

// The width is given in the sketch's own pixels. Under supersampling it is doubled, so a width of
// 1.5 is drawn as 3 and keeps its apparent size.
void gllinewidth(t_sketch *x, long ac, t_atom *av) { glLineWidth(floatAt(ac, av, 0) * (doubled(x) ? 2.0f : 1.0f)); }
void glpointsize(t_sketch *x, long ac, t_atom *av) { glPointSize(floatAt(ac, av, 0) * (doubled(x) ? 2.0f : 1.0f)); }
void glloadidentity(t_sketch *, long, t_atom *) { glLoadIdentity(); }

// Fills sixteen values in OpenGL's column order, so atoms 12 to 14 hold the translation. A missing
// atom takes the identity's value: i % 5 is 0 at 0, 5, 10 and 15, the diagonal. "2" alone thus
// scales x by 2.
void matrixFrom(long ac, const t_atom *av, GLdouble *m)
{
    for (long i = 0; i < 16; ++i)
        m[i] = i < ac && av ? atom_getfloat(av + i) : (i % 5 == 0 ? 1.0 : 0.0);
}
void glloadmatrix(t_sketch *, long ac, t_atom *av)
{
    GLdouble m[16];
    matrixFrom(ac, av, m);
    glLoadMatrixd(m);
}
void glmultmatrix(t_sketch *, long ac, t_atom *av)
{
    GLdouble m[16];
    matrixFrom(ac, av, m);
    glMultMatrixd(m);
}

// Sets the operation only; it acts on colour once "glenable color_logic_op" is in force. The
// fallback GL_COPY is OpenGL's initial operation, which writes the source unchanged.
void gllogicop(t_sketch *, long ac, t_atom *av)
{
    glLogicOp(wordOf(ac, av, 0,
                     {{"clear", GL_CLEAR},
                      {"and", GL_AND},
                      {"and_inverse", GL_AND_REVERSE},
                      {"copy", GL_COPY},
                      {"noop", GL_NOOP},
                      {"xor", GL_XOR},
                      {"or", GL_OR},
                      {"nor", GL_NOR},
                      {"equiv", GL_EQUIV},
                      {"invert", GL_INVERT},
                      {"or_reverse", GL_OR_REVERSE},
                      {"copy_inverted", GL_COPY_INVERTED},
                      {"or_inverted", GL_OR_INVERTED},
                      {"nand", GL_NAND},
                      {"set", GL_SET}},
                     GL_COPY));
}

// Values start at atom 2, after face and parameter. Colours use four of them; "shininess" uses the
// first.
void glmaterial(t_sketch *, long ac, t_atom *av)
{
    float v[4];
    point_4d_atom_read(v, 2, ac, av);
    glMaterialfv(materialFaceAtom(ac, av, 0), materialParamSym(symbolAt(ac, av, 1, "ambient_and_diffuse")), v);
}

// Selects the matrix that later load, multiply, push, pop and transform messages act on. The
// integers 0, 1 and 2 mean modelview, projection and texture. A successful "glbindtexture" sets
// the mode back to modelview.
void glmatrixmode(t_sketch *, long ac, t_atom *av)
{
    glMatrixMode(enumOf(ac, av, 0, {{"modelview", GL_MODELVIEW}, {"projection", GL_PROJECTION}, {"texture", GL_TEXTURE}},
                        GL_MODELVIEW, {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}));
}

void glortho(t_sketch *, long ac, t_atom *av)
{
    glOrtho(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3), floatAt(ac, av, 4),
            floatAt(ac, av, 5));
}

void glpolygonmode(t_sketch *, long ac, t_atom *av)
{
    // Shares the material's face reader, so without a recognised face the mode applies to front
    // and back together.
    glPolygonMode(materialFaceAtom(ac, av, 0), enumOf(ac, av, 1, {{"fill", GL_FILL}, {"line", GL_LINE}, {"point", GL_POINT}},
                                                      GL_FILL, {GL_FILL, GL_LINE, GL_POINT}));
}

void glpolygonoffset(t_sketch *, long ac, t_atom *av) { glPolygonOffset(floatAt(ac, av, 0), floatAt(ac, av, 1)); }
// The attribute stack belongs to OpenGL. The sketch's own copies, such as the x->colour that
// glcolor writes, are neither saved here nor restored by "glpopattrib".
void glpushattrib(t_sketch *, long, t_atom *) { glPushAttrib(0xFFFFF); }
void glpopattrib(t_sketch *, long, t_atom *) { glPopAttrib(); }
void glpushmatrix(t_sketch *, long, t_atom *) { glPushMatrix(); }
void glpopmatrix(t_sketch *, long, t_atom *) { glPopMatrix(); }

void glrect(t_sketch *, long ac, t_atom *av)
{
    glRectf(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3));
}
// The angle in degrees comes first, then the axis: "glrotate 90 0 0 1" turns a quarter about z.
void glrotate(t_sketch *, long ac, t_atom *av)
{
    glRotatef(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3));
}
// A missing factor is 0, not 1: "glscale 2" passes 2, 0, 0. Uniform scaling needs the number three
// times.
void glscale(t_sketch *, long ac, t_atom *av) { glScalef(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2)); }
void gltranslate(t_sketch *, long ac, t_atom *av)
{
    glTranslatef(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2));
}

void glscissor(t_sketch *, long ac, t_atom *av)
{
    glScissor(intAt(ac, av, 0), intAt(ac, av, 1), intAt(ac, av, 2), intAt(ac, av, 3));
}
void glviewport(t_sketch *x, long ac, t_atom *av)
{
    const GLint k = doubled(x) ? 2 : 1;
    // Position and size are both doubled under supersampling, so the viewport keeps its place in
    // the larger framebuffer: 0 0 320 240 becomes 0 0 640 480.
    glViewport(intAt(ac, av, 0) * k, intAt(ac, av, 1) * k, intAt(ac, av, 2) * k, intAt(ac, av, 3) * k);
}

void glshademodel(t_sketch *, long ac, t_atom *av)
{
    GLenum model = GL_FLAT;
    // "smooth" or a nonzero number gives smooth shading. Another word, 0 or no atom gives flat,
    // which differs from OpenGL's own initial smooth model.
    if (ac > 0 && av)
        model = atom_gettype(av) == ATOM_SYMBOL ? (atom_getsym(av) == gensym("smooth") ? GL_SMOOTH : GL_FLAT)
                                                : (atom_getlong(av) != 0 ? GL_SMOOTH : GL_FLAT);
    glShadeModel(model);
}

void gltexenv(t_sketch *, long ac, t_atom *av)
{
    // "color" is the one first word that is examined. Otherwise atom 0 is passed over and atom 1
    // is read as the mode, so "mode decal" and another word followed by "decal" do the same.
    if (symbolAt(ac, av, 0, "") == gensym("color")) {
        float c[4];
        point_4d_atom_read(c, 1, ac, av);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
        return;
    }
    // glTexEnvfv takes the enumeration as a float, which holds these small integers exactly.
    const GLfloat mode = static_cast<GLfloat>(wordOf(
        ac, av, 1, {{"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"blend", GL_BLEND}, {"replace", GL_REPLACE}},
        GL_MODULATE));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
}

void gltexgen(t_sketch *, long ac, t_atom *av)
{
    /* An integer outside 0 to 3 gives 0 here, not GL_S: OpenGL refuses it. */
    const bool outOfRange = ac > 0 && atom_gettype(av) == ATOM_LONG && (atom_getlong(av) < 0 || atom_getlong(av) > 3);
    const GLenum coord = outOfRange ? 0
                                    : enumOf(ac, av, 0, {{"s", GL_S}, {"t", GL_T}, {"r", GL_R}, {"q", GL_Q}}, GL_S,
                                             {GL_S, GL_T, GL_R, GL_Q});
    // The parameter may be left off and then means the generation mode; as an integer, 0 is the
    // mode, 1 the object plane and 2 the eye plane.
    const GLenum pname = ac >= 2 ? enumOf(ac, av, 1,
                                          {{"texture_gen_mode", GL_TEXTURE_GEN_MODE},
                                           {"object_plane", GL_OBJECT_PLANE},
                                           {"eye_plane", GL_EYE_PLANE}},
                                          GL_TEXTURE_GEN_MODE, {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE})
                                 : GL_TEXTURE_GEN_MODE;
    GLfloat values[4] = {0, 0, 0, 0};
    // A mode is one enumeration sent as a float in values[0]; its integers are 0 or 1 for object
    // linear, 2 for sphere map, 3 for eye linear. For a plane, the other branch reads four
    // coefficients from atom 2.
    if (pname == GL_TEXTURE_GEN_MODE && ac >= 3)
        values[0] = static_cast<GLfloat>(enumOf(
            ac, av, 2,
            {{"object_linear", GL_OBJECT_LINEAR}, {"sphere_map", GL_SPHERE_MAP}, {"eye_linear", GL_EYE_LINEAR}},
            GL_OBJECT_LINEAR, {GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP, GL_EYE_LINEAR}));
    else
        point_4d_atom_read(values, 2, ac, av);
    glTexGenfv(coord, pname, values);
}

// Acts on the texture bound at the moment. glbindtexture sets both filters and both wrap modes
// again, so changes sent here must follow the bind to last.
void gltexparameter(t_sketch *, long ac, t_atom *av)
{
    const GLenum pname = wordOf(ac, av, 0,
                                {{"mag_filter", GL_TEXTURE_MAG_FILTER},
                                 {"min_filter", GL_TEXTURE_MIN_FILTER},
                                 {"wrap_s", GL_TEXTURE_WRAP_S},
                                 {"wrap_t", GL_TEXTURE_WRAP_T},
                                 {"border_color", GL_TEXTURE_BORDER_COLOR}},
                                0);
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        float c[4];
        point_4d_atom_read(c, 1, ac, av);
        glTexParameterfv(GL_TEXTURE_2D, pname, c);
    } else if (ac >= 2) {
        // An unknown parameter or value is passed on as 0, and OpenGL refuses the call and keeps
        // the old setting.
        glTexParameteri(GL_TEXTURE_2D, pname,
                        static_cast<GLint>(wordOf(
                            ac, av, 1,
                            {{"nearest", GL_NEAREST}, {"linear", GL_LINEAR}, {"clamp", GL_CLAMP}, {"repeat", GL_REPEAT}},
                            0)));
    }
}

// The nine numbers are the eye point, the point looked at and the up direction. The view
// multiplies the current matrix, so it usually follows "glloadidentity" in modelview mode.
void glulookat(t_sketch *, long ac, t_atom *av)
{
    gluLookAt(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3), floatAt(ac, av, 4),
              floatAt(ac, av, 5), floatAt(ac, av, 6), floatAt(ac, av, 7), floatAt(ac, av, 8));
}
void gluortho2d(t_sketch *, long ac, t_atom *av)
{
    gluOrtho2D(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3));
}
void gluperspective(t_sketch *, long ac, t_atom *av)
{
    // The numbers are the vertical angle in degrees, width over height, near and far distance.
    gluPerspective(floatAt(ac, av, 0), floatAt(ac, av, 1), floatAt(ac, av, 2), floatAt(ac, av, 3));
}

/* ---- texture binding ---- */

long nextPowerOfTwo(long n)
{
    // Doubles from 1 until n is reached, with 4 as the smallest result: 3 gives 4, 100 gives 128,
    // and 128 stays 128.
    long p = 1;
    // The cap stops the shift at 2^30, which still fits where long has 32 bits. Beyond that the
    // result is smaller than n.
    while (p < n && p < (1L << 30))
        p <<= 1;
    return std::max(p, 4L);
}

// Copies an image into a buffer padded to powers of two, uploads it as the sketch's one texture,
// and scales the texture matrix so that coordinates 0 to 1 span the picture without the padding.
void glbindtexture(t_sketch *x, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_OBJECT)
        return;
    auto *image = static_cast<t_object *>(atom_getobj(av));
    // The order matters: the pointer is looked up among the live objects before object_classname
    // reads through it, since the image may have been freed after the message was built.
    if (!image || !zov::live_object_contains(image) || object_classname(image) != gensym("sketch_image"))
        return;
    auto *native = static_cast<t_sketch_native_image *>(object_method(image, gensym("getnative")));
    if (!native || !native->data || !x->context)
        return;
    const long w = native->width, h = native->height;
    // A 100 by 60 image gets a 128 by 64 texture.
    const long tw = nextPowerOfTwo(w), th = nextPowerOfTwo(h);
    // Starts at 0 so that a failed query leaves a defined limit; the padded sizes are at least 4,
    // so they would then take the refusal path below.
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // Texturing stays on after this message, even if the image is refused below; "gldisable
    // texture" ends it.
    glEnable(GL_TEXTURE_2D);
    // The name is generated once per sketch and reused, so binding a second image replaces the
    // contents of the first.
    if (!x->texgenerated) {
        GLuint name = 0;
        glGenTextures(1, &name);
        x->texname = name;
        sketch_gl_report_error(x, "bindtexture: glGenTextures");
        x->texgenerated = 1;
    }
    if (tw > most || th > most) {
        /* Not made: OpenGL refuses the size (an invalid value, which the report carries) and
           leaves the old texture as it was. */
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        sketch_gl_report_error(x, "bindtexture: glTexImage2D");
        return;
    }
    // The buffer is kept while the padded size stays the same: 120 by 50 after 100 by 60 needs 128
    // by 64 again. The pointer is cleared after the free because the next test allocates only for
    // null.
    if (tw != x->texwidth || th != x->texheight) {
        sysmem_freeptr(x->texpixels);
        x->texpixels = nullptr;
        x->texwidth = tw;
        x->texheight = th;
    }
    if (!x->texpixels)
        x->texpixels = reinterpret_cast<unsigned char *>(sysmem_newptr(static_cast<t_ptr_uint>(tw * th * 4)));
    // The new size is already recorded here, but the null pointer makes the next bind try the
    // allocation again.
    if (!x->texpixels) {
        error("sketch: could not allocate memory for texture");
        return;
    }
    const size_t row = static_cast<size_t>(tw) * 4;
    for (long y = 0; y < h; ++y) {
        unsigned char *out = x->texpixels + static_cast<size_t>(y) * row;
        // Rows are copied one at a time because the image's rowstride and the buffer's row length
        // may differ.
        std::memcpy(out, native->data + static_cast<size_t>(y) * native->rowstride, static_cast<size_t>(w) * 4);
        // Repeats the row's last pixel to the right, 28 times for a width of 100 in 128. Linear
        // filtering at the picture's edge then blends with the same colour instead of stale bytes
        // in the buffer.
        for (long px = w; px < tw; ++px)
            std::memcpy(out + px * 4, out + (w - 1) * 4, 4);
    }
    // Runs after the rows above are padded, so the copied row is complete to its right end. Row h
    // copies h - 1, row h + 1 copies h, and so on down.
    for (long y = h; y < th; ++y)
        std::memcpy(x->texpixels + static_cast<size_t>(y) * row, x->texpixels + static_cast<size_t>(y - 1) * row, row);
    // Comes before the parameters and the upload, which act on whichever texture is bound.
    glBindTexture(GL_TEXTURE_2D, x->texname);
    sketch_gl_report_error(x, "bindtexture: glBindTexture");
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Needed for the texture to show: OpenGL's initial minifying filter expects mipmaps, and none
    // are made here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sketch_gl_report_error(x, "bindtexture: glTexParameteri");
    // The format reads each pixel as a 32-bit word with alpha in its top byte. OpenGL copies the
    // pixels during the call, so the buffer may be refilled for the next bind.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, x->texpixels);
    sketch_gl_report_error(x, "bindtexture: glTexImage2D");
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // For 100 by 60 in 128 by 64 the scales are 0.78125 and 0.9375, so coordinate 1 lands on the
    // picture's edge, not the padding's.
    glScaled(static_cast<double>(w) / static_cast<double>(tw), static_cast<double>(h) / static_cast<double>(th), 1.0);
    // The mode becomes modelview whatever it was before, so a patch working on the projection must
    // select it again after a bind.
    glMatrixMode(GL_MODELVIEW);
}

/* Each message: the sketch's context made current for it (unless inside a primitive), the
   handler, the previous context given back. */
template <Handler handler> void inContext(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    // A named local, so it lasts until the handler has returned and the context stays current
    // throughout.
    CommandScope scope(x);
    // Tested here once, so the handlers run through this wrapper can call OpenGL without a check
    // of their own.
    if (!x->context)
        return;
    handler(x, ac, av);
}

/* "glbegin" and the vertex messages manage the context themselves: "glbegin" leaves it current
   for the vertices that follow, which use it without a switch. */
template <Handler handler> void asIs(t_sketch *x, t_symbol *, long ac, t_atom *av) { handler(x, ac, av); }

} // namespace

void zov::sketch::addOpenGLMessages(t_class *c)
{
    // Each wrapper instance has the same function type whichever handler it wraps, so one table
    // can hold both kinds.
    struct Message {
        const char *name;
        void (*fn)(t_sketch *, t_symbol *, long, t_atom *);
    };
    // A new message needs a handler and a row. Choose inContext unless the handler manages the
    // context itself, because asIs neither makes a context current nor tests that there is one.
    const Message messages[] = {
        {"glbegin", &asIs<&glbegin>},
        {"glend", &asIs<&glend>},
        {"glvertex", &asIs<&glvertex>},
        {"glnormal", &asIs<&glnormal>},
        {"gltexcoord", &asIs<&gltexcoord>},
        {"glbindtexture", &inContext<&glbindtexture>},
        {"glblendfunc", &inContext<&glblendfunc>},
        {"glclear", &inContext<&glclear>},
        {"glclearcolor", &inContext<&glclearcolor>},
        {"glcleardepth", &inContext<&glcleardepth>},
        {"glclipplane", &inContext<&glclipplane>},
        {"glcolor", &inContext<&glcolor>},
        {"glcolormask", &inContext<&glcolormask>},
        {"glcolormaterial", &inContext<&glcolormaterial>},
        {"glcullface", &inContext<&glcullface>},
        {"gldepthmask", &inContext<&gldepthmask>},
        {"gldepthrange", &inContext<&gldepthrange>},
        {"glenable", &inContext<&glenable>},
        {"gldisable", &inContext<&gldisable>},
        {"gledgeflag", &inContext<&gledgeflag>},
        {"glfinish", &inContext<&glfinish>},
        {"glflush", &inContext<&glflush>},
        {"glfog", &inContext<&glfog>},
        {"glfrustum", &inContext<&glfrustum>},
        {"glhint", &inContext<&glhint>},
        {"gllightmodel", &inContext<&gllightmodel>},
        {"gllight", &inContext<&gllight>},
        {"gllinestipple", &inContext<&gllinestipple>},
        {"gllinewidth", &inContext<&gllinewidth>},
        {"glloadidentity", &inContext<&glloadidentity>},
        {"glloadmatrix", &inContext<&glloadmatrix>},
        {"glmultmatrix", &inContext<&glmultmatrix>},
        {"gllogicop", &inContext<&gllogicop>},
        {"glmaterial", &inContext<&glmaterial>},
        {"glmatrixmode", &inContext<&glmatrixmode>},
        {"glortho", &inContext<&glortho>},
        {"glpointsize", &inContext<&glpointsize>},
        {"glpolygonmode", &inContext<&glpolygonmode>},
        {"glpolygonoffset", &inContext<&glpolygonoffset>},
        {"glpushattrib", &inContext<&glpushattrib>},
        {"glpopattrib", &inContext<&glpopattrib>},
        {"glpushmatrix", &inContext<&glpushmatrix>},
        {"glpopmatrix", &inContext<&glpopmatrix>},
        {"glrect", &inContext<&glrect>},
        {"glrotate", &inContext<&glrotate>},
        {"glscale", &inContext<&glscale>},
        {"gltranslate", &inContext<&gltranslate>},
        {"glscissor", &inContext<&glscissor>},
        {"glshademodel", &inContext<&glshademodel>},
        {"gltexenv", &inContext<&gltexenv>},
        {"gltexgen", &inContext<&gltexgen>},
        {"gltexparameter", &inContext<&gltexparameter>},
        {"glviewport", &inContext<&glviewport>},
        {"glulookat", &inContext<&glulookat>},
        {"gluortho2d", &inContext<&gluortho2d>},
        {"gluperspective", &inContext<&gluperspective>},
    };
    // ATOM_VARLIST hands over the atoms unchecked, in whatever number and type were sent. That is
    // why the handlers read them through readers that supply defaults.
    for (const Message &m : messages)
        class_addmethod(c, zov::asMethod(m.fn), m.name, ATOM_VARLIST, 0);
}
