/* The one rule every seam struct of the program follows: a layer installs its services by
   setting a copy of the struct, and a member it leaves null keeps the default. */
#ifndef ZOV_KERNEL_SEAMDEFAULTS_H
#define ZOV_KERNEL_SEAMDEFAULTS_H

namespace zov {

template <typename Member>
inline void keepDefaultWhenNull(Member &member, Member fallback)
{
    if (!member)
        member = fallback;
}

} // namespace zov

#endif
