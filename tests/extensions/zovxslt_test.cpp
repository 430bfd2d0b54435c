/* The style-sheet processor "zovxslt", loaded from its bundle and made by name as
   "htmlforxmldoc" makes it: a document is transformed by the style sheet it names, with the
   parameters given; a style sheet writes no file. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

// Fixture that loads the bundle once for the suite and gives each test its own scratch folder. A
// test writes its input with page(), then passes the returned path to transform(), which folds the
// outcome into one string so that a failure compares as easily as a result.
class Zovxslt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The object system must be running before ext_main is called; after that, transform() can
        // make the processor by its class name.
        zov::start_object_system();
        // The handle is kept open on purpose of use: objects made later run code that lives in
        // this bundle, so it has to stay mapped until the tests end.
        void *bundle = dlopen(ZOV_XSLT_EXTENSION, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(bundle, nullptr) << dlerror();
        auto entry = reinterpret_cast<void (*)(void *)>(dlsym(bundle, "ext_main"));
        ASSERT_NE(entry, nullptr);
        entry(nullptr);
    }
    void SetUp() override
    {
        // Echo is turned off and old messages are dropped, so the console checks in a test count
        // only what that test caused.
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a string literal. The path member copies the name before the array goes out of
        // scope.
        char pattern[] = "/tmp/zovxslt.XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(folder); }

    /* A document that names the style sheet sheet.xsl beside it, and that sheet. */
    std::string page(const std::string &templates)
    {
        // The stream is a temporary, closed at the end of this statement, so the sheet is complete
        // on disk before the processor reads it.
        std::ofstream(folder / "sheet.xsl") << "<xsl:stylesheet version=\"1.0\" "
                                               "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                            << templates << "</xsl:stylesheet>";
        const fs::path document = folder / "page.zovref.xml";
        std::ofstream(document) << "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"sheet.xsl\"?>"
                                   "<page><title>Delay</title></page>";
        return document.string();
    }
    /* The processor's answer, or "(none)". */
    static std::string transform(const std::string &document, const char **parameters)
    {
        t_object *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovxslt")));
        EXPECT_NE(x, nullptr);
        if (!x)
            return "(no processor)";
        // The parameters are name and value pairs ended by a null pointer. An array holding only
        // the null passes none.
        auto *text = static_cast<char *>(object_method(x, gensym("xsltproc"), document.c_str(), parameters));
        object_free(x);
        // The text is separate from the object, which is already freed here. It is copied into the
        // string first, then released by the caller.
        const std::string answer = text ? text : "(none)";
        sysmem_freeptr(text);
        return answer;
    }

    fs::path folder;
};

TEST_F(Zovxslt, TransformsTheDocumentByItsStyleSheetWithTheParameters)
{
    const std::string document =
        page("<xsl:param name=\"fileurl\"/><xsl:output method=\"html\"/><xsl:template match=\"/\">"
             "<html><xsl:value-of select=\"$fileurl\"/>|<xsl:value-of select=\"page/title\"/></html></xsl:template>");
    // The inner quotes make the value an XPath string literal; they do not appear in the output.
    const char *parameters[] = {"fileurl", "\"file:///docs/\"", nullptr};
    EXPECT_EQ(transform(document, parameters), "<html>file:///docs/|Delay</html>\n");
    EXPECT_TRUE(zovtest::consoleTexts().empty());

    // These failing calls come after the console check, so whatever they post cannot upset it.
    EXPECT_EQ(transform((folder / "missing.xml").string(), parameters), "(none)");
    std::ofstream(folder / "plain.xml") << "<page/>";
    EXPECT_EQ(transform((folder / "plain.xml").string(), parameters), "(none)") << "no style sheet named";
}

TEST_F(Zovxslt, AStyleSheetWritesNoFile)
{
    // The sheet also produces a done element, so an answer of "(none)" shows that the whole
    // transformation fails, not just the write.
    const std::string document = page("<xsl:template match=\"/\"><xsl:document href=\"" + (folder / "written.txt").string() +
                                      "\" method=\"text\">planted</xsl:document><done/></xsl:template>");
    const char *none[] = {nullptr};
    EXPECT_EQ(transform(document, none), "(none)");
    EXPECT_FALSE(fs::exists(folder / "written.txt"));
    EXPECT_EQ(zovtest::consoleTexts().size(), 1u) << "the refusal is posted";
}

} // namespace
