// The remembered remote password in "Set.ini": AES-128-CBC under the credential key, zero IV,
// the ANSI bytes zero-padded to whole blocks, stored as lower-case hex ("ConnectInfo2") and
// its byte count ("ps_block_len").
#pragma once

#include <string>
#include <vector>

#include "CredentialKey.h"

// Largest stored password block count in bytes that is read back.
const int kMaxPasswordBlockBytes = 1024;

// The text up to its first zero, in the system ANSI code page, zero-terminated, in a buffer of
// at least 2 x (its UTF-16 length) + 1 bytes (more when the code page needs it). The caller
// wipes it when it holds a secret.
std::vector<char> WideToAnsi(const std::wstring& text);

// hex and length as they go into "ConnectInfo2" and "ps_block_len". An empty password needs no
// key (empty hex, length 0). False, with empty hex and length 0, when a non-empty password
// cannot be encrypted (no key, too long, cipher failure).
bool EncryptPassword(const CCredentialKey& key, const std::wstring& password, std::wstring& hex,
                     int& length);

// The password stored as hex with length bytes. False, with an empty password, for anything
// that is not a stored password: a length that is negative, not a multiple of 16 or larger than
// kMaxPasswordBlockBytes, hex that holds fewer than length bytes or a pair that is not two hex
// digits (either case), or a non-zero length without a key. Digits beyond length bytes are
// ignored. A wrong key gives a wrong password, not an error.
bool DecryptPassword(const CCredentialKey& key, const std::wstring& hex, int length,
                     std::wstring& password);
