// SPDX-License-Identifier: Apache-2.0
/* The controller platforms, one bit each. The tool's card_type and card masks
 * and the emulator's platform profiles are keyed by the same bits. */
#ifndef ZEP_PLATFORM_IDS_H
#define ZEP_PLATFORM_IDS_H

#define ZEP_PLATFORM_PELO_O 0x01
#define ZEP_PLATFORM_PELO 0x02
#define ZEP_PLATFORM_PELO_MC 0x04
#define ZEP_PLATFORM_KORVA3 0x08
#define ZEP_PLATFORM_KORVA3XT 0x10
#define ZEP_PLATFORM_KORVA4 0x40

#endif
