#pragma once

#include <string>

#include "bench/TransferBench.h"

// The update window itself as the front end (on Qt's offscreen platform unless another is
// set), on this thread, which becomes the window thread: the product's own view and event loop.
ERunOutcome RunInQtWindow(CProbeBackend& backend, const std::string& package,
                          CTransferResult& result);
