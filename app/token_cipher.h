// The program's enciphered texts (the update check's stop signal and notice)
// and their cipher. A token is: 4 characters of key salt, the cipher text in
// URL-safe Base64 ("-" for "+", "_" for "/"), then 51 characters that are not
// part of it. The deciphered bytes start with ten "0" and 16 more characters
// before the plain text.
#pragma once

#include <string>
#include <string_view>

namespace app {

// RC4: the key scheduling over 256 entries with `key`'s bytes, then the
// keystream XORed onto `data`. The same call enciphers and deciphers; an
// empty key gives the data back unchanged.
std::string Rc4(std::string_view key, std::string_view data);

// The plain text of `token` under `key` (code page 936), or the empty text
// when it does not decipher to the expected form. An empty key stands for
// the settings' default key.
std::string DecryptToken(std::string_view token, std::string_view key);

// The 64-character RC4 key of a token: A, the MD5 of the first 16 characters
// of the key's MD5, followed by the MD5 of A and the token's 4 salt characters.
std::string TokenCipherKey(std::string_view key, std::string_view salt);

}  // namespace app
