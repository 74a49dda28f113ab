# SPDX-License-Identifier: MIT
# Project-wide warnings for our own targets.
function(lx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
