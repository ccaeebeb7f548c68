// This build's identity: its version text, the build date and the short source revision, as one
// text of 33 bytes ("v0.1.23-alpha Dec 15 2025 1a2b3c4"). Settings remember it beside the GPU's
// failures, and the GPU start marker holds it, so that a new build tries the GPU again.
#pragma once

namespace update_check {

const char* build_identity();

}  // namespace update_check
