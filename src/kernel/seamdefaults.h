/* The one rule every seam struct of the program follows: a layer installs its services by
   setting a copy of the struct, and a member it leaves null keeps the default. */
#ifndef ZOV_KERNEL_SEAMDEFAULTS_H
#define ZOV_KERNEL_SEAMDEFAULTS_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zov {

template <typename Member>
inline void keepDefaultWhenNull(Member &member, Member fallback)
{
    if (!member)
        member = fallback;
}

/* A seam struct that any thread may read while a layer installs a new copy. Every copy ever
   installed is kept (a reader may still hold an earlier one): a handful are installed per run,
   at start-up and by tests. Make one with `new` and never free it, so that it outlives any
   thread still reading at exit. */
template <typename Seams>
class PublishedSeams {
public:
    explicit PublishedSeams(const Seams &defaults) : m_current(keep(defaults)) {}
    const Seams &get() const { return *m_current.load(std::memory_order_acquire); }
    void publish(const Seams &seams) { m_current.store(keep(seams), std::memory_order_release); }

private:
    const Seams *keep(const Seams &seams)
    {
        std::lock_guard<std::mutex> hold(m_keptLock);
        m_kept.push_back(std::make_unique<Seams>(seams));
        return m_kept.back().get();
    }

    std::mutex m_keptLock; // guards m_kept
    std::vector<std::unique_ptr<Seams>> m_kept;
    std::atomic<const Seams *> m_current;
};

} // namespace zov

#endif
