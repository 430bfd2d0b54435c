/* Asynchronous files open and create through the path layer's own calls, so they share its
   rules: typed creation, a full path name with path id 0, folders refused. */
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "files/asyncfile.h"
#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "filestest.h"

namespace {

using zovtest::code;
using zovtest::real;

// Keeps the same folder in two forms: the real path for looking at the disk directly, and the path
// id that the calls under test take.
class AsyncFileOpening : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        folder = real("/Users/someone/asyncopen");
        zovtest::makeFolders(folder + "/sub");
        id = zovtest::folderId(folder);
        const std::string probe = folder + "/.probe";
        zovtest::writeFile(probe, "");
        // User attributes are not available on every file system. This tries one on a throwaway
        // file, so that the type check can be skipped where types cannot be stored.
        typesStored = setxattr(probe.c_str(), "user.zov.probe", "1", 1, 0) == 0;
        unlink(probe.c_str());
    }

    /* Writes the text synchronously at position 0 and closes the file. */
    static void writeAndClose(t_asyncfile *file, const std::string &text)
    {
        t_asyncfile_params p{};
        p.file = file;
        p.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
        p.requested = static_cast<t_ptr_uint>(text.size());
        // The request points into the caller's text without copying it, which works because a
        // synchronous write is finished before the call returns.
        p.buffer = const_cast<char *>(text.data());
        EXPECT_EQ(asyncfile_write(&p), 0);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(asyncfile_close(file), 0);
    }

    std::string folder;
    short id = 0;
    bool typesStored = false;
};

TEST_F(AsyncFileOpening, CreatingRecordsTheGivenTypeOnTheNewFile)
{
    t_asyncfile *file = nullptr;
    ASSERT_EQ(asyncfile_create("typed.txt", id, 2, code("TEXT"), &file, 0), 0);
    writeAndClose(file, "typed");
    EXPECT_EQ(zovtest::readFile(folder + "/typed.txt"), "typed");
    // The contents are checked before this point, so creation and writing are tested even where
    // the type check is skipped.
    if (!typesStored)
        GTEST_SKIP() << "the file system keeps no user xattrs";
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("typed.txt", id, &info), 0);
    EXPECT_EQ(zovtest::typeText(info.type), "TEXT");
}

TEST_F(AsyncFileOpening, CreatingTakesAFullPathNameWithPathIdZero)
{
    // The name carries its own volume and folders, so path id 0 supplies no folder; the file must
    // land in the fixture's folder all the same.
    const std::string full = "Macintosh HD:/Users/someone/asyncopen/byname.bin";
    t_asyncfile *file = nullptr;
    ASSERT_EQ(asyncfile_create(full.c_str(), 0, 3, 0, &file, 0), 0);
    writeAndClose(file, "by name");
    EXPECT_EQ(zovtest::readFile(folder + "/byname.bin"), "by name");
}

TEST_F(AsyncFileOpening, OpeningAFolderIsRefusedWithoutARecord)
{
    // A non-null start value shows that the refusal itself sets the pointer to null.
    t_asyncfile *file = reinterpret_cast<t_asyncfile *>(1);
    EXPECT_EQ(asyncfile_create("sub", id, 1, 0, &file, 0), -1);
    EXPECT_EQ(file, nullptr);
}

} // namespace
