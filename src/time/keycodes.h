/* Toolkit key codes the input queries need beyond printable characters. */
#ifndef ZOV_TIME_KEYCODES_H
#define ZOV_TIME_KEYCODES_H

namespace zov::time {

/* The toolkit marks keys outside the printable range with this bit over the low byte of the
   X key symbol; the Super keys are 0xffeb and 0xffec. */
constexpr long keyExtendedBit = 0x10000000;
constexpr long keySuperLeft = keyExtendedBit | 0xeb;
constexpr long keySuperRight = keyExtendedBit | 0xec;

} // namespace zov::time

#endif
