#pragma once

namespace velka::config {

// The deployment's settings text in standard base64, placed here by the build.
extern const char kEmbeddedEnvBase64[];

// The deployment's fallback API key constant (base64 of the key), or empty.
extern const char kFallbackKeyConstant[];

} // namespace velka::config
