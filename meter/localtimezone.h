// SPDX-License-Identifier: MIT
#pragma once

// Readings are stamped with local time. With TZ unset, glibc checks /etc/localtime on every
// local-time conversion, which costs most of the record path's time; naming the same file in
// TZ gives the same zone and lets glibc read it once. Call first thing in main, before any
// thread starts: it changes the environment. A TZ the user set is left alone.
void pinLocalTimeZone();
