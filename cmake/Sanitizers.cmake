# SPDX-License-Identifier: MIT
# AddressSanitizer + UndefinedBehaviorSanitizer for every target; any report aborts the process.
set(LX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${LX_SAN_FLAGS})
add_link_options(${LX_SAN_FLAGS})
