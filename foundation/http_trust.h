// Which certificate authorities the program's HTTPS exchanges trust. The
// system's store unless a certificate file is named (the maker's server may
// run under an authority of its own, and tests use one made for them);
// certificates and host names are verified in every case.
#pragma once

#include <string>

namespace foundation {

// `pemFile` (code page 936) becomes the one source of trusted authorities of
// every exchange and download started afterwards; empty goes back to the
// system's store. A file that cannot be read trusts nothing, so TLS fails.
void SetTrustedCaFile(std::string pemFile);
std::string TrustedCaFile();

// Sets a libcurl handle's (CURL*) verification options by the current choice.
void ApplyTlsTrust(void* curl);

}  // namespace foundation
