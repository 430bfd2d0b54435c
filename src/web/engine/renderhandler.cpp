/* The host's shared buffer (renderhandler.h). */
#include "web/engine/renderhandler.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::web {

// Holds at most one read-only mapping of the host's buffer together with its descriptor. A new
// buffer is mapped first and only then replaces the old one through unmap(), so a refused
// announcement changes nothing. The changed rectangles are filtered against the size accepted
// last. A second unmap() finds nothing left to release, since the first resets the pointer and the
// descriptor.
void PageBuffer::unmap()
{
    if (pixels_)
        ::munmap(const_cast<unsigned char *>(pixels_), mapped_);
    pixels_ = nullptr;
    mapped_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Owns fd from the call on: success keeps it and each failing path closes it, so the caller must
// not close it as well.
bool PageBuffer::map(int fd, int width, int height, int stride)
{
    const bool sane = fd >= 0 && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                      stride >= width * 4 && stride % 4 == 0 && stride <= kMaxSide * 4 * 2;
    struct stat st{};
    // Used only once sane holds; it is then at most 131072 * 16384 = 2147483648 bytes.
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (!sane || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) < bytes) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    void *p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    unmap();
    pixels_ = static_cast<const unsigned char *>(p);
    mapped_ = bytes;
    fd_ = fd;
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

juce::RectangleList<int> PageBuffer::rectanglesIn(const CefListValue &rectangles) const
{
    juce::RectangleList<int> inside;
    for (std::size_t i = 0; i < rectangles.GetSize(); ++i) {
        if (rectangles.GetType(i) != VTYPE_LIST)
            continue;
        auto r = rectangles.GetList(i);
        if (r->GetSize() != 4 || r->GetType(0) != VTYPE_INT || r->GetType(1) != VTYPE_INT ||
            r->GetType(2) != VTYPE_INT || r->GetType(3) != VTYPE_INT)
            continue;
        // In a buffer 800 wide, x 700 with w 100 passes and w 101 is dropped.
        const int x = r->GetInt(0), y = r->GetInt(1), w = r->GetInt(2), h = r->GetInt(3);
        // Compared apart so that no sum can overflow.
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > width_ || y > height_ || w > width_ - x || h > height_ - y)
            continue;
        inside.addWithoutMerging(juce::Rectangle<int>(x, y, w, h));
    }
    return inside;
}

} // namespace zov::web
