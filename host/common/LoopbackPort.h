#pragma once
// A TCP port on 127.0.0.1 that was free a moment ago and is not listened on: a connection to it
// is refused until someone binds it.

namespace hostcommon {

// 0 when no port could be had.
int UnusedLoopbackPort();

}  // namespace hostcommon
