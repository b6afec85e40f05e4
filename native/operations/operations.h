// The five exported operations. Each takes its argument strings by value (it
// owns them from here on) and returns its result text or one failure message.
// None of them calls into the JavaScript host; the boundary does that.
#pragma once

#include <string>

#include "crypto/result.h"

namespace tolvane {

// Draws a new private key and seals it under `password`.
// Returns the keystore document text.
Result<std::string> create_wallet(std::string password);

// Seals the private key given as hexadecimal text under `password`.
// Returns the keystore document text.
Result<std::string> import_wallet(std::string key_text, std::string password);

// Opens a keystore document with `password`.
// Returns "0x" and the lowercase hexadecimal digits of the sealed bytes.
Result<std::string> decrypt_wallet(std::string document, std::string password);

// Returns the `address` member of a keystore document as stored.
Result<std::string> get_wallet_address(std::string document);

// Asks the OS to refuse debuggers and sets the core-file limit to 0/0.
// Never fails.
void harden_process();

}  // namespace tolvane
